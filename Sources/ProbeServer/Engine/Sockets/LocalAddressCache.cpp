#include "ProbeServer/Engine/Sockets/LocalAddressCache.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>

namespace kestrava {

std::unordered_set<std::uint32_t> LocalAddressCache::read() {
    std::unordered_set<std::uint32_t> result;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        result.insert(IPv4Address(address->sin_addr).raw);
    }
    ::freeifaddrs(list);
    return result;
}

bool LocalAddressCache::contains(IPv4Address address, UptimeInstant now) {
    if (!readAt_ || now - *readAt_ > maxAge) {
        addresses_ = read();
        readAt_ = now;
    }
    return addresses_.count(address.raw) != 0;
}

}  // namespace kestrava
