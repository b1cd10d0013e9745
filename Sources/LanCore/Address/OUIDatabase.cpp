#include "LanCore/Address/OUIDatabase.hpp"

#include "Platform/AtomicFile.hpp"
#include "Platform/UTF8.hpp"

#include <cstdlib>
#include <system_error>

namespace kestrava {

namespace {

bool isValidUTF8(std::string_view s) noexcept {
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = UTF8::sequence(s, i, cp);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace

OUIDatabase& OUIDatabase::shared() {
    static OUIDatabase* instance = new OUIDatabase(resourcePath());  // never released
    return *instance;
}

OUIDatabase::OUIDatabase(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path OUIDatabase::resourcePath() {
    std::error_code ec;
    if (const char* folder = std::getenv("KESTRAVA_RESOURCES"); folder && *folder) {
        auto candidate = std::filesystem::path(folder) / "oui.tsv";
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto candidate = executable.parent_path().parent_path() / "share" / "kestrava" / "oui.tsv";
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return "oui.tsv";
}

OUIDatabase::Table OUIDatabase::parse(std::string_view text) {
    Table table;
    if (!isValidUTF8(text)) return table;
    table.reserve(56'000);
    std::size_t start = 0;
    while (start < text.size()) {
        // A line ends at a LF that is not part of a CR LF pair.
        std::size_t end = start;
        while (true) {
            end = text.find('\n', end);
            if (end == std::string_view::npos || end == 0 || text[end - 1] != '\r') break;
            ++end;
        }
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (const auto tab = line.find('\t'); tab != std::string_view::npos)
            table.insert_or_assign(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
        start = end + 1;
    }
    return table;
}

std::shared_ptr<const OUIDatabase::Table> OUIDatabase::table() {
    std::lock_guard lock(mutex_);
    if (!table_) {
        auto text = AtomicFile::read(file_);
        table_ = std::make_shared<const Table>(text ? parse(*text) : Table{});
    }
    return table_;
}

void OUIDatabase::preload() { (void)table(); }

std::size_t OUIDatabase::entryCount() { return table()->size(); }

std::optional<std::string> OUIDatabase::find(const Table& table, std::string_view digits) {
    for (std::size_t length : {9u, 7u, 6u}) {
        if (digits.size() < length) continue;
        if (auto it = table.find(std::string(digits.substr(0, length))); it != table.end()) return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> OUIDatabase::vendor(const MACAddress& address) {
    const auto snapshot = table();
    return find(*snapshot, address.hexString());
}

std::optional<std::string> OUIDatabase::vendorForPrefix(std::string_view prefixText) {
    std::string digits;
    for (char c : prefixText) {
        if (c >= 'a' && c <= 'f')
            digits += static_cast<char>(c - 'a' + 'A');
        else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
            digits += c;
    }
    if (digits.size() < 6) return std::nullopt;
    const auto snapshot = table();
    return find(*snapshot, digits);
}

}  // namespace kestrava
