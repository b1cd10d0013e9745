#include "SpeedTest/Model/Live/SpeedErrorText.hpp"

#include <utility>

#include "LanCore/Formatting/SentenceText.hpp"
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

std::string SpeedErrorText::continued(std::string text) { return SentenceText::continued(std::move(text)); }

}  // namespace kestrava
