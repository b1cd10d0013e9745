#pragma once
#include "SpeedTest/HTTP/HTTPHeader.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrava {

// A request head that would carry a line break or another character that
// could change how the server reads it. what() is the user text.
class HTTPRequestError : public std::runtime_error {
public:
    explicit HTTPRequestError(const std::string& field);
};

// One request head; the body, when there is one, comes from the upload block.
struct HTTPRequest {
    std::string method;               // "GET", "POST", "HEAD", … as written on the request line
    std::string target;               // path and query
    std::vector<HTTPHeader> headers;  // written in this order after the defaults
    std::int64_t bodyLength = 0;      // body bytes sent after the head

    static constexpr const char* userAgent = "Kestrava/1.0 (Linux)";

    // A POST of bodyLength bytes (0 when negative); a body without a
    // Content-Type header gets "application/octet-stream".
    static HTTPRequest post(std::string target, std::int64_t bodyLength, std::vector<HTTPHeader> headers = {});

    // The head as sent: request line, Host, the defaults the caller did not
    // set (User-Agent, Accept, Accept-Encoding, Connection), Content-Length
    // when there is a body or the method is POST or PUT, the caller's headers
    // and the empty line. Throws HTTPRequestError, before writing anything,
    // when a field holds CR, LF or another character that does not belong
    // there (a method or header name that is not a token, a blank in the target).
    std::string serializedHead(const std::string& hostHeader) const;

    friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

}  // namespace kestrava

template <>
struct std::hash<kestrava::HTTPRequest> {
    std::size_t operator()(const kestrava::HTTPRequest& r) const noexcept {
        std::size_t seed = 0;
        kestrava::hashCombine(seed, r.method);
        kestrava::hashCombine(seed, r.target);
        for (const auto& header : r.headers) kestrava::hashCombine(seed, header);
        kestrava::hashCombine(seed, r.bodyLength);
        return seed;
    }
};
