#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SpeedTest/Engine/Internet/URLReference.hpp"
#include "SpeedTest/HTTP/URL.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

// A host as read never holds what would end it when written out again.
void checkHost(const URL& url) {
    FUZZ_CHECK(url.host.find_first_of("@/#?\\%") == std::string::npos);
    for (char c : url.host) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != 0x7F);
}

// Written out and read again, a URL names the same place.
void checkRoundTrip(const URL& url) {
    const auto again = URL::parse(URLReference::text(url));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->host == url.host);
    FUZZ_CHECK(again->port == url.port);
    FUZZ_CHECK(again->path == url.path);
    FUZZ_CHECK(again->query == url.query);
}

bool namesAnAuthority(std::string_view reference) {
    while (!reference.empty() && (reference.front() == ' ' || reference.front() == '\t')) reference.remove_prefix(1);
    if (reference.starts_with("//")) return true;
    const std::size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::size_t stop = reference.find_first_of("/?#");
    return stop == std::string_view::npos || stop > colon;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view baseText = input.substr(0, newline);
    const std::string_view reference =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    const auto base = URL::parse(baseText);
    if (!base) return 0;
    checkHost(*base);
    checkRoundTrip(*base);
    (void)base->requestTarget();

    const auto resolved = URLReference::resolve(*base, reference);
    if (!resolved) return 0;
    checkHost(*resolved);
    checkRoundTrip(*resolved);
    // A reference without an authority stays on the base's host.
    if (!namesAnAuthority(reference)) {
        FUZZ_CHECK(resolved->host == base->host);
        FUZZ_CHECK(resolved->port == base->port);
    }
    return 0;
}
