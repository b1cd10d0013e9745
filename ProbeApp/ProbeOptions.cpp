#include "ProbeOptions.hpp"

#include "ProbeServer/Protocol/KVTPServer.hpp"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace kestrava {

namespace {
std::uint16_t parsePort(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535)
        throw std::invalid_argument("Porta inválida: " + text + " (use um número de 0 a 65535).");
    return static_cast<std::uint16_t>(value);
}
}  // namespace

ProbeOptions ProbeOptions::parse(const std::vector<std::string>& arguments) {
    ProbeOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--port") {
            if (i + 1 >= arguments.size()) throw std::invalid_argument("Falta o número depois de --port.");
            options.port = parsePort(arguments[++i]);
        } else if (argument.rfind("--port=", 0) == 0) {
            options.port = parsePort(argument.substr(7));
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else {
            throw std::invalid_argument("Opção desconhecida: " + argument);
        }
    }
    return options;
}

std::string ProbeOptions::usage() {
    return "Uso: kestrava-probe [--headless] [--port N]\n"
           "  --headless   roda só o servidor, sem ícone na bandeja, até SIGTERM ou SIGINT\n"
           "  --port N     porta TCP e UDP (padrão " +
           std::to_string(KVTPServer::defaultPort) + "; 0 escolhe uma porta livre)\n";
}

ProbeMode chooseMode(const ProbeOptions& options) {
    if (options.headless) return ProbeMode::headless;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return ProbeMode::tray;
    }
    return ProbeMode::headless;
}

}  // namespace kestrava
