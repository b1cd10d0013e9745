#include "LanCore/Interfaces/LocalNetworkAccess.hpp"

#include "LanCore/Interfaces/NWInterfaceResolver.hpp"
#include "LanCore/Interfaces/SystemSettings.hpp"
#include "LanCore/Sockets/SocketSupport.hpp"
#include "Platform/UniqueFd.hpp"

#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrava {

namespace {
constexpr std::uint16_t discardPort = 9;

int connectUDP(int fd, IPv4Address target) {
    const sockaddr_in address = target.socketAddress(discardPort);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}
}  // namespace

std::optional<IPv4Address> LocalNetworkAccess::testHost(const NetworkContext& context) noexcept {
    if (!context.subnet) return std::nullopt;
    const IPv4Subnet& subnet = *context.subnet;
    if (subnet.prefixLength() >= 31 || subnet.netmask.raw >= 0xFFFF'FFFCu || subnet.address.isLinkLocal())
        return std::nullopt;
    IPv4Address target(subnet.broadcast().raw - 1);
    // One step back only: the new target is not compared again.
    if (target == subnet.address || (context.gateway && target == *context.gateway))
        target = IPv4Address(target.raw - 1);
    return target;
}

LocalNetworkAccess::Status LocalNetworkAccess::statusOfConnect(int result, int error) noexcept {
    if (result == 0) return Status::granted;
    if (error == EACCES || error == EPERM) return Status::denied;
    return Status::unknown;
}

LocalNetworkAccess::Status LocalNetworkAccess::check(const NetworkContext& context, std::chrono::milliseconds) {
    const auto target = testHost(context);
    if (!target) return Status::unknown;
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return statusOfConnect(-1, errno);
    // Without the interface the system routes freely, as elsewhere.
    if (auto interface = NWInterfaceResolver::interface(context.interfaceName)) {
        try {
            SocketSupport::bind(socket.get(), interface->index);
        } catch (...) {}
    }
    const int result = connectUDP(socket.get(), *target);
    return statusOfConnect(result, result == 0 ? 0 : errno);
}

void LocalNetworkAccess::triggerPrompt(IPv4Address target, std::uint32_t interfaceIndex) noexcept {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) return;
    try {
        SocketSupport::bind(socket.get(), interfaceIndex);
    } catch (...) {}
    (void)connectUDP(socket.get(), target);
}

const std::string& LocalNetworkAccess::settingsURL() { return SystemSettings::privacyAndSecurity(); }

}  // namespace kestrava
