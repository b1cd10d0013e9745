#include "LanCore/Formatting/SentenceText.hpp"

#include <cctype>
#include <string_view>

namespace kestrava {

std::string SentenceText::continued(std::string text) {
    // Words that never start a name; anything else keeps its capital.
    static const std::string_view small[] = {"O",   "A",    "Os",   "As",   "Um",   "Uma", "Não", "Nenhum", "Nenhuma",
                                             "Sem", "Esse", "Essa", "Este", "Esta", "Já",  "Há",  "Tente",  "Campo"};
    for (const std::string_view joint : {std::string_view(": "), std::string_view("; ")}) {
        for (std::size_t at = text.find(joint); at != std::string::npos; at = text.find(joint, at + 1)) {
            const std::size_t start = at + joint.size();
            std::size_t end = text.find_first_of(" ,.;:)", start);
            if (end == std::string::npos) end = text.size();
            const std::string_view word(text.data() + start, end - start);
            for (const auto candidate : small)
                if (word == candidate) {
                    text[start] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[start])));
                    break;
                }
        }
    }
    return text;
}

}  // namespace kestrava
