#include "Platform/Host/TextFile.hpp"

#include "Platform/UTF8.hpp"

#include <fstream>
#include <sstream>

namespace kestrava {

std::optional<std::string> TextFile::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    if (s.empty() && text.fail()) {
        // An empty file reads as empty; a failing read (EINVAL and such) as nothing.
        std::error_code ec;
        if (std::filesystem::file_size(path, ec) != 0 || ec) return std::nullopt;
    }
    return s;
}

std::string_view TextFile::trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string TextFile::utf8BeforeZero(std::string_view bytes) {
    if (auto zero = bytes.find('\0'); zero != std::string_view::npos) bytes = bytes.substr(0, zero);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::uint32_t cp = 0;
        if (const std::size_t length = UTF8::sequence(bytes, i, cp)) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace kestrava
