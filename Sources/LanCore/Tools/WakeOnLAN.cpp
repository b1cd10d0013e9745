#include "LanCore/Tools/WakeOnLAN.hpp"

#include "LanCore/Tools/UDPSocket.hpp"

#include <condition_variable>
#include <mutex>

namespace kestrava {

std::vector<std::uint8_t> WakeOnLAN::magicPacket(const MACAddress& address) {
    std::vector<std::uint8_t> packet(6, 0xFF);
    packet.reserve(6 + 16 * address.bytes.size());
    for (int i = 0; i < 16; ++i) packet.insert(packet.end(), address.bytes.begin(), address.bytes.end());
    return packet;
}

std::vector<IPv4Address> WakeOnLAN::destinations(const std::optional<IPv4Subnet>& subnet) {
    std::vector<IPv4Address> list;
    if (subnet) list.push_back(subnet->broadcast());
    list.push_back(IPv4Address::broadcast);
    return list;
}

void WakeOnLAN::wake(const MACAddress& address, const std::optional<NetworkContext>& context, int repeats,
                     std::stop_token stop) {
    const auto packet = magicPacket(address);
    std::optional<std::uint32_t> interfaceIndex;
    std::optional<IPv4Subnet> subnet;
    if (context) {
        interfaceIndex = context->interfaceIndex;
        subnet = context->subnet;
    }
    UDPSocket socket(UDPSocket::Options(interfaceIndex, std::nullopt, 0, true, false));
    const auto targets = destinations(subnet);
    const int passes = repeats < 2 ? 1 : repeats;
    std::mutex pauseMutex;
    std::condition_variable_any pauseDone;
    for (int pass = 0; pass < passes; ++pass) {
        for (const auto& target : targets)
            for (auto port : ports) socket.send(packet, target, port);  // the socket closes as the error leaves
        if (pass + 1 < passes && !stop.stop_requested()) {
            std::unique_lock lock(pauseMutex);
            pauseDone.wait_for(lock, stop, passPause, [] { return false; });
        }
    }
    socket.close();
}

}  // namespace kestrava
