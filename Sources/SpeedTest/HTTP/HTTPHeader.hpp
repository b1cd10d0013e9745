#pragma once
#include <string>

namespace kestrava {

struct HTTPHeader {
    std::string name;
    std::string value;

    friend bool operator==(const HTTPHeader&, const HTTPHeader&) = default;
};

}  // namespace kestrava
