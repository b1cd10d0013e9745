#include "ProbeMenuBar/Permissions/PortSet.hpp"

#include <charconv>

namespace kestrava {

namespace {

bool number(std::string_view text, unsigned& value) {
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= 65535;
}

}  // namespace

bool PortSet::containsElement(std::string_view element, std::uint16_t port, char rangeSeparator) {
    while (!element.empty() && element.front() == ' ') element.remove_prefix(1);
    while (!element.empty() && element.back() == ' ') element.remove_suffix(1);
    unsigned low = 0, high = 0;
    auto dash = element.find(rangeSeparator);
    if (dash == std::string_view::npos) return number(element, low) && low == port;
    return number(element.substr(0, dash), low) && number(element.substr(dash + 1), high) && low <= port &&
           port <= high;
}

bool PortSet::contains(std::string_view list, std::uint16_t port, char rangeSeparator) {
    while (!list.empty()) {
        auto comma = list.find(',');
        if (containsElement(list.substr(0, comma), port, rangeSeparator)) return true;
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace kestrava
