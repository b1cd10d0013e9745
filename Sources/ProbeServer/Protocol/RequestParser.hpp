#pragma once
#include <variant>

#include "ProbeServer/Protocol/Bytes.hpp"
#include "ProbeServer/Protocol/ProbeRequest.hpp"
#include "ProbeServer/Protocol/RequestError.hpp"

namespace kestrava {

// Turns one control frame body into a checked request, or into the error the
// session sends back. A pure function of the bytes; the first failing check
// decides and later fields are not looked at.
struct RequestParser {
    RequestParser() = delete;

    using Result = std::variant<ProbeRequest, RequestError>;

    static Result parse(ByteView body);
};

}  // namespace kestrava
