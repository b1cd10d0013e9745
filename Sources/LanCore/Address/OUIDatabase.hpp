#pragma once
#include "LanCore/Address/MACAddress.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kestrava {

// Names the maker of a device from the first digits of its hardware address,
// using the vendor list "oui.tsv" generated at build time from the IEEE
// registry. The list is read once, on first use; a missing or unreadable list
// leaves an empty table that is not retried.
class OUIDatabase {
public:
    using Table = std::unordered_map<std::string, std::string>;

    // The one instance, reading the list found by resourcePath().
    static OUIDatabase& shared();

    // A database over another list file (tests, tools).
    explicit OUIDatabase(std::filesystem::path file);
    OUIDatabase(const OUIDatabase&) = delete;
    OUIDatabase& operator=(const OUIDatabase&) = delete;

    // Loads the list now; it reads the whole file under the lock, so callers
    // may warm it on a background thread.
    void preload();
    std::size_t entryCount();

    // Longest block first: 9, then 7, then 6 hex digits.
    std::optional<std::string> vendor(const MACAddress& address);
    // Hex digits of the text only ("aa-bb-cc" looks up AABBCC); fewer than
    // six give nothing without loading the list.
    std::optional<std::string> vendorForPrefix(std::string_view prefixText);

    // Where the list is looked for: $KESTRAVA_RESOURCES/oui.tsv, then
    // <executable folder>/../share/kestrava/oui.tsv (installed, or laid out
    // so in the build folder). No path of the build machine is compiled in.
    static std::filesystem::path resourcePath();

    // One "PREFIX<TAB>Name" entry per LF-ended line; lines without a tab are
    // skipped, keys are kept as written, a later line wins. Text that is not
    // UTF-8 gives an empty table. A CR before the LF keeps the line going.
    static Table parse(std::string_view text);

private:
    std::shared_ptr<const Table> table();
    static std::optional<std::string> find(const Table& table, std::string_view digits);

    std::filesystem::path file_;
    std::mutex mutex_;
    std::shared_ptr<const Table> table_;  // null until loaded
};

}  // namespace kestrava
