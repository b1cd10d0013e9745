#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "SpeedTest/Engine/Internet/FastAPI.hpp"
#include "SpeedTest/HTTP/HTTPEndpoint.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;

namespace {

bool isLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isAlphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// The same bytes read as a page, as a script and as the API's answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto path = FastAPI::scriptPath(text)) {
        FUZZ_CHECK(path->starts_with("/app-") && path->ends_with(".js"));
        const std::string_view name = std::string_view(*path).substr(5, path->size() - 8);
        FUZZ_CHECK(!name.empty());
        for (char c : name) FUZZ_CHECK(isLowerOrDigit(c));
        FUZZ_CHECK(text.find(*path) != std::string_view::npos);
    }

    if (const auto token = FastAPI::token(text)) {
        // Only letters and digits ever reach a request's query.
        FUZZ_CHECK(!token->empty());
        for (char c : *token) FUZZ_CHECK(isAlphanumeric(c));
    }

    try {
        const auto list = FastAPI::parseServerList(text, "Fast.com");
        FUZZ_CHECK(!list.targets.empty());
        for (const auto& target : list.targets) {
            // Every listed server is one the HTTP client can address.
            FUZZ_CHECK(HTTPEndpoint::from(target.url, false).has_value());
            (void)FastAPI::rangeURL(target.url, 25'000'000);
        }
    } catch (const FastAPI::APIError& error) {
        FUZZ_CHECK(error.kind == FastAPI::APIError::Kind::malformed ||
                   error.kind == FastAPI::APIError::Kind::noTargets);
    }
    return 0;
}
