#include "Platform/Net/ProcNetArp.hpp"

#include "Platform/Host/TextFile.hpp"
#include "Platform/Net/SysClassNet.hpp"

#include <arpa/inet.h>
#include <sstream>

namespace kestrava {

std::vector<ProcNetArp::Entry> ProcNetArp::read(const std::filesystem::path& file) {
    const auto text = TextFile::read(file);
    if (!text) return {};
    return parse(*text);
}

std::vector<ProcNetArp::Entry> ProcNetArp::parse(std::string_view text) {
    // IP address  HW type  Flags  HW address  Mask  Device
    std::vector<Entry> out;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string ip, hwType, flags, mac, mask, device;
        if (!(fields >> ip >> hwType >> flags >> mac >> mask >> device)) continue;
        in_addr address{};
        if (::inet_pton(AF_INET, ip.c_str(), &address) != 1) continue;
        auto flagValue = SysClassNet::parseInteger(flags);
        if (!flagValue || *flagValue < 0) continue;
        Entry e;
        e.ipv4 = ntohl(address.s_addr);
        e.flags = static_cast<std::uint32_t>(*flagValue);
        e.mac = SysClassNet::parseAddress(mac);
        e.device = device;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace kestrava
