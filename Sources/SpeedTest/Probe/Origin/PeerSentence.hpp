#pragma once
#include <string>

namespace kestrava {

// A reason ends the sentence it is quoted in: a full stop unless it already
// ends with one (or with "!", "?" or an ellipsis).
inline std::string endSentence(std::string text) {
    if (text.ends_with('.') || text.ends_with('!') || text.ends_with('?') || text.ends_with("\u2026")) return text;
    return text + ".";
}

}  // namespace kestrava
