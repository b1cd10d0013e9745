#include "SpeedTest/Model/Live/SpeedErrorText.hpp"

#include <cctype>
#include <string_view>

#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"

namespace kestrava {

std::string SpeedErrorText::message(const std::exception_ptr& error) {
    const std::string unknown = "Erro desconhecido.";
    if (!error) return unknown;
    try {
        std::rethrow_exception(error);
    } catch (const OpenSpeedTestProblem& p) {
        return p.title + ". " + p.message;
    } catch (const std::exception& e) {
        const std::string text = e.what();
        return text.empty() ? unknown : text;
    } catch (...) {
        return unknown;
    }
}

std::string SpeedErrorText::continued(std::string text) {
    static const std::string_view small[] = {"O",      "A",       "Os",  "As",   "Um",   "Uma",  "Não",
                                             "Nenhum", "Nenhuma", "Sem", "Esse", "Essa", "Este", "Esta"};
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
