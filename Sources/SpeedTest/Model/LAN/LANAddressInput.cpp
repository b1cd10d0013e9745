#include "SpeedTest/Model/LAN/LANAddressInput.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kestrava {

namespace {

std::string_view trimBlanks(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

std::string_view trimSpace(std::string_view t) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!t.empty() && space(t.front())) t.remove_prefix(1);
    while (!t.empty() && space(t.back())) t.remove_suffix(1);
    return t;
}

std::string octetsText(IPv4Address address, int from, int to) {
    const auto o = address.octets();
    std::string out;
    for (int i = from; i < to; ++i) {
        if (i > from) out.push_back('.');
        out += std::to_string(o[static_cast<std::size_t>(i)]);
    }
    return out;
}

}  // namespace

int LANAddressInput::fixedOctetCount(const IPv4Subnet& subnet) { return std::clamp(subnet.prefixLength() / 8, 1, 3); }

std::string LANAddressInput::prefix(const IPv4Subnet& subnet) {
    return octetsText(subnet.address, 0, fixedOctetCount(subnet)) + ".";
}

std::string LANAddressInput::suffix(IPv4Address address, const IPv4Subnet& subnet) {
    return octetsText(address, fixedOctetCount(subnet), 4);
}

std::optional<IPv4Address> LANAddressInput::parse(std::string_view text, const std::optional<IPv4Subnet>& subnet) {
    const auto t = trimBlanks(text);
    if (t.empty()) return std::nullopt;
    if (auto full = IPv4Address::parse(t)) return full;
    if (!subnet) return std::nullopt;
    const int k = fixedOctetCount(*subnet);
    const auto parts = 1 + std::count(t.begin(), t.end(), '.');
    if (parts != 4 - k) return std::nullopt;
    return IPv4Address::parse(prefix(*subnet) + std::string(t));
}

std::optional<std::uint16_t> LANAddressInput::parsePort(std::string_view text) {
    auto t = trimSpace(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 65535) return std::nullopt;
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::string> LANAddressInput::issue(std::string_view address, bool fullAddress, std::string_view port,
                                                  const std::optional<NetworkContext>& context) {
    const std::optional<IPv4Subnet> contextSubnet = context ? context->subnet : std::nullopt;
    const bool suffixForm = !fullAddress && contextSubnet.has_value();
    const std::optional<IPv4Subnet> reading = suffixForm ? contextSubnet : std::nullopt;
    if (trimSpace(address).empty())
        return std::string(suffixForm ? "Digite o final do IP do servidor." : "Digite o IP do servidor.");
    const auto parsed = parse(address, reading);
    if (!parsed) {
        if (!suffixForm) return std::string("IP inválido. Use o formato 192.168.1.50.");
        if (contextSubnet->prefixLength() >= 24) return std::string("Digite só o último número do IP (0 a 255).");
        return "Digite os " + std::to_string(4 - fixedOctetCount(*contextSubnet)) +
               " últimos números do IP, separados por ponto.";
    }
    if (!parsePort(port)) return std::string("Porta inválida (1 a 65535; o OpenSpeedTest usa 3000).");
    if (contextSubnet) {
        if (*parsed == contextSubnet->address)
            return std::string("Esse é o IP deste computador: o teste não passaria pela rede.");
        if (contextSubnet->prefixLength() <= 30 &&
            (*parsed == contextSubnet->network() || *parsed == contextSubnet->broadcast()))
            return "Esse é o endereço de rede ou de broadcast da sub-rede " + contextSubnet->description() + ".";
    }
    if (parsed->octets()[0] == 127) return std::string("127.x é o próprio computador: o teste não passaria pela rede.");
    return std::nullopt;
}

}  // namespace kestrava
