#pragma once
#include "SpeedTest/HTTP/HTTPHeader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

struct HTTPResponseHead {
    std::string version;              // "HTTP/1.1"
    std::int64_t status = 0;          // 100 to 999
    std::string reason;               // may be empty
    std::vector<HTTPHeader> headers;  // in received order

    // The value of the last header of that name, without regard to case.
    std::optional<std::string> value(std::string_view name) const;
    // Transfer-Encoding's last coding is chunked.
    bool isChunked() const;
    // Content-Length when it holds one non-negative decimal number (repeats
    // of that same number allowed); nothing otherwise.
    std::optional<std::int64_t> contentLength() const;
    // The server keeps the connection open after this response.
    bool keepAlive() const;

    friend bool operator==(const HTTPResponseHead&, const HTTPResponseHead&) = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::HTTPResponseHead> {
    std::size_t operator()(const kestrava::HTTPResponseHead& h) const noexcept {
        std::size_t seed = 0;
        kestrava::hashCombine(seed, h.version);
        kestrava::hashCombine(seed, h.status);
        kestrava::hashCombine(seed, h.reason);
        for (const auto& header : h.headers) kestrava::hashCombine(seed, header);
        return seed;
    }
};
