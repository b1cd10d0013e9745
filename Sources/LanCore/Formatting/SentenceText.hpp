#pragma once
#include <string>

namespace kestrava {

// How a reason joined into a longer sentence reads.
struct SentenceText {
    SentenceText() = delete;

    // A reason joined after ": " or "; " continues the sentence, so a leading
    // article or other small word goes to lower case ("medido: o servidor…",
    // "ocupado: já há um teste…"); names and acronyms ("Kestrava", "UDP",
    // "Bombardeio") keep their capitals.
    static std::string continued(std::string text);
};

}  // namespace kestrava
