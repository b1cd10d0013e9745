#pragma once
#include <stdexcept>
#include <string>

namespace kestrava {

// A stored or received value that is not what its type accepts. what() holds
// the user text ("IPv4 inválido: 10.0.0.256"). from_json functions throw it;
// readers of whole files treat it like any nlohmann parse error.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kestrava
