#pragma once
#include <stdexcept>
#include <string>

namespace kestrava {

// A response the parser cannot read. what() is the short lower-case fragment
// the connection puts into its protocol-error text.
class HTTPParseError : public std::runtime_error {
public:
    enum class Kind { malformedStatusLine, malformedHeader, invalidChunk, headerTooLarge, invalidContentLength };

    HTTPParseError(Kind kind, std::string payload = {});

    static std::string describe(Kind kind, const std::string& payload);

    Kind kind;
    std::string payload;  // the offending line or text, when the kind has one

    friend bool operator==(const HTTPParseError& a, const HTTPParseError& b) {
        return a.kind == b.kind && a.payload == b.payload;
    }
};

}  // namespace kestrava
