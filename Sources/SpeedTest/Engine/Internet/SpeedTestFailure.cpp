#include "SpeedTest/Engine/Internet/SpeedTestFailure.hpp"

namespace kestrava {

SpeedTestFailure::SpeedTestFailure(Kind k, std::string d, std::string m, const std::string& text)
    : std::runtime_error(text), kind(k), detail(std::move(d)), message(std::move(m)) {}

SpeedTestFailure SpeedTestFailure::fastUnavailable(const std::string& name, const std::string& detail) {
    return {Kind::fastUnavailable, detail, "",
            "Não foi possível falar com o " + name + ": " + detail +
                " Confira a conexão com a internet por esta interface."};
}

SpeedTestFailure SpeedTestFailure::invalidTarget(const std::string& text) {
    return {Kind::invalidTarget, text, "", text};
}

SpeedTestFailure SpeedTestFailure::server(const std::string& title, const std::string& message) {
    return {Kind::server, title, message, title + " " + message};
}

SpeedTestFailure SpeedTestFailure::noNetwork() {
    return {Kind::noNetwork, "", "", "A interface escolhida está sem conexão."};
}

}  // namespace kestrava
