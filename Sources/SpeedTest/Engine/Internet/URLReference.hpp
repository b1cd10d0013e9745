#pragma once
#include "SpeedTest/HTTP/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// Relative references as a browser resolves them against a page's URL
// (a redirect's Location, a script named by a page).
struct URLReference {
    URLReference() = delete;

    // The absolute URL the reference names from base; nothing when the
    // result is not an absolute URL the HTTP client can read.
    static std::optional<URL> resolve(const URL& base, std::string_view reference);
    // scheme://host[:port]path[?query], the fragment left out.
    static std::string text(const URL& url);
    // The path with "." and ".." segments taken out.
    static std::string removeDotSegments(std::string_view path);
};

}  // namespace kestrava
