#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// An absolute URL as the HTTP client reads it (scheme://authority/path?query#fragment).
// Only printable ASCII is accepted, so the path and query are kept exactly as
// written, percent-encoding included; the host is stored percent-decoded.
struct URL {
    std::string scheme;                 // as written
    std::string host;                   // without brackets and percent-encoding; may be empty
    std::optional<std::uint32_t> port;  // as written, not checked against 16 bits
    std::string path;                   // percent-encoded, may be empty
    std::optional<std::string> query;   // after "?", percent-encoded; present even when empty
    std::optional<std::string> fragment;

    // Nothing for text that is not an absolute URL of that form.
    static std::optional<URL> parse(std::string_view text);

    // The path ("/" when empty), then "?" and the query when there is one.
    // The fragment never goes to a server.
    std::string requestTarget() const;

    friend bool operator==(const URL&, const URL&) = default;
};

}  // namespace kestrava
