// Builds the vendor list "oui.tsv" from the IEEE registry files of the
// ieee-data package: one "PREFIX<TAB>Name" line per block, LF line ends,
// prefixes of 6 (MA-L), 7 (MA-M) or 9 (MA-S, IAB) upper-case hex digits,
// sorted by prefix. Later files win over earlier ones for the same prefix.
//
// usage: OUITableGenerator <output> <registry file>...

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool isUpperHex(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Valid UTF-8 stays; any other byte is read as Latin-1. Control characters
// become blanks so that a name never breaks a line.
std::string cleanName(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            out += c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
        bool valid = length > 0 && i + length <= in.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        if (valid) {
            out.append(in.substr(i, length));
            i += length;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
            ++i;
        }
    }
    return std::string(trim(out));
}

// Reads one registry file: a "(hex)" line names the 24-bit OUI, the
// "(base 16)" line under it either repeats it or gives the sub-range
// ("900000-9FFFFF"), whose fixed leading digits extend the OUI.
std::size_t readRegistry(const std::filesystem::path& file, std::map<std::string, std::string>& table) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "OUITableGenerator: cannot read " << file << "\n";
        return 0;
    }
    std::size_t added = 0;
    std::string oui, hexName, line;
    while (std::getline(in, line)) {
        const std::string_view l = line;
        if (auto at = l.find("(hex)"); at != std::string_view::npos) {
            std::string digits;
            for (char c : trim(l.substr(0, at)))
                if (c != '-') digits += c;
            if (digits.size() == 6 && isUpperHex(digits)) {
                oui = digits;
                hexName = cleanName(l.substr(at + 5));
            } else {
                oui.clear();
            }
            continue;
        }
        const auto at = l.find("(base 16)");
        if (at == std::string_view::npos || oui.empty()) continue;
        const std::string_view range = trim(l.substr(0, at));
        std::string prefix;
        if (range.size() == 6 && isUpperHex(range)) {
            prefix = std::string(range);
        } else if (range.size() == 13 && range[6] == '-' && isUpperHex(range.substr(0, 6)) &&
                   isUpperHex(range.substr(7))) {
            const std::string_view first = range.substr(0, 6), last = range.substr(7);
            std::size_t fixed = 0;
            while (fixed < 6 && first[fixed] == last[fixed]) ++fixed;
            prefix = oui + std::string(first.substr(0, fixed));
        } else {
            continue;
        }
        if (prefix.size() != 6 && prefix.size() != 7 && prefix.size() != 9) continue;
        std::string name = cleanName(l.substr(at + 9));
        if (name.empty()) name = hexName;
        if (name.empty()) continue;
        table[prefix] = name;
        ++added;
        oui.clear();
    }
    return added;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: OUITableGenerator <output> <registry file>...\n";
        return 2;
    }
    std::map<std::string, std::string> table;
    for (int i = 2; i < argc; ++i) readRegistry(argv[i], table);
    if (table.empty()) {
        std::cerr << "OUITableGenerator: no entries found\n";
        return 1;
    }
    std::ostringstream text;
    for (const auto& [prefix, name] : table) text << prefix << '\t' << name << '\n';

    const std::filesystem::path output = argv[1];
    std::filesystem::create_directories(output.parent_path());
    const std::filesystem::path temp = output.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text.str();
        if (!out.flush()) {
            std::cerr << "OUITableGenerator: cannot write " << temp << "\n";
            return 1;
        }
    }
    std::filesystem::rename(temp, output);
    std::cout << "OUITableGenerator: " << table.size() << " prefixes -> " << output << "\n";
    return 0;
}
