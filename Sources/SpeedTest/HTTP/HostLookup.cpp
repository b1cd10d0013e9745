#include "SpeedTest/HTTP/HostLookup.hpp"

#include "Platform/Net/ResolverLookups.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <sys/socket.h>

namespace kestrava::detail {

namespace {

// Connections of a transfer phase open several at a time, each looking up its host.
ResolverLookups& hostLookups() {
    static ResolverLookups& lookups = ResolverLookups::create("Kestrava.http.lookup", HostLookup::maximumLookups);
    return lookups;
}

// The IPv4 addresses the system's resolver gives for a name; empty when it has none.
std::vector<sockaddr_in> addressesOf(const std::string& name, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    ResolverLookups::prepareResolver();
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return {};
    std::vector<sockaddr_in> addresses;
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        sockaddr_in address{};
        std::memcpy(&address, entry->ai_addr, sizeof address);
        address.sin_port = htons(port);
        addresses.push_back(address);
    }
    ::freeaddrinfo(list);
    return addresses;
}

}  // namespace

HostLookup::Result HostLookup::resolve(const std::string& host, std::uint16_t port, UptimeInstant deadline,
                                       const std::function<bool()>& cancelled) {
    Result result;
    sockaddr_in literal{};
    literal.sin_family = AF_INET;
    literal.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &literal.sin_addr) == 1) {
        result.outcome = Outcome::found;
        result.addresses.push_back(literal);
        return result;
    }
    if (host.empty() || host.find('\0') != std::string::npos) return result;

    // Written by the lookup thread, read here only once it has answered.
    auto found = std::make_shared<std::vector<sockaddr_in>>();
    const auto ending =
        hostLookups().run([found, host, port] { *found = addressesOf(host, port); }, deadline, cancelled);
    switch (ending) {
    case ResolverLookups::Ending::answered: break;
    case ResolverLookups::Ending::timedOut: result.outcome = Outcome::timedOut; return result;
    case ResolverLookups::Ending::cancelled: result.outcome = Outcome::cancelled; return result;
    case ResolverLookups::Ending::noThread: return result;
    }
    result.addresses = std::move(*found);
    result.outcome = result.addresses.empty() ? Outcome::failed : Outcome::found;
    return result;
}

}  // namespace kestrava::detail
