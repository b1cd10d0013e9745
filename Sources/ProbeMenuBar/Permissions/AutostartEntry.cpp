#include "ProbeMenuBar/Permissions/AutostartEntry.hpp"

#include "Platform/SystemErrorText.hpp"

#include "Platform/AtomicFile.hpp"
#include "Platform/Folders.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "ProbeMenuBar/Permissions/FirewallChecker.hpp"
#include "ProbeMenuBar/Permissions/TextFolding.hpp"

#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kestrava {
using detail::TextFolding;

namespace {

constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

struct EntryKeys {
    std::optional<std::string> exec;
    bool hidden = false;
    bool disabled = false;
};

// The keys of the [Desktop Entry] group; the string escapes of a value are
// undone (\s \n \t \r \\).
EntryKeys readKeys(std::string_view text) {
    EntryKeys keys;
    bool inGroup = false;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = TextFolding::trimmed(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        auto key = TextFolding::trimmed(line.substr(0, equals));
        auto raw = TextFolding::trimmed(line.substr(equals + 1));
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                char e = raw[++i];
                value.push_back(e == 's' ? ' ' : e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
            } else {
                value.push_back(raw[i]);
            }
        }
        if (key == "Exec")
            keys.exec = value;
        else if (key == "Hidden")
            keys.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            keys.disabled = value == "false";
    }
    return keys;
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path file, std::string executable, std::vector<std::string> arguments)
    : file_(std::move(file)), executable_(std::move(executable)), arguments_(std::move(arguments)) {}

std::filesystem::path AutostartEntry::defaultFile() { return Folders::configHome() / "autostart" / fileName; }

AutostartEntry AutostartEntry::forCurrentApplication(std::vector<std::string> arguments) {
    return AutostartEntry(defaultFile(), FirewallChecker::currentExecutable(), std::move(arguments));
}

std::optional<std::string> AutostartEntry::execArgument(std::string_view argument) {
    for (unsigned char c : argument)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    std::string quoted;
    bool needsQuotes = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    if (needsQuotes) quoted.push_back('"');
    for (char c : argument) {
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted.push_back('\\');
        quoted.push_back(c);
    }
    if (needsQuotes) quoted.push_back('"');
    // The string escape of the value comes on top of the quoting.
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += "\\\\";
        else
            escaped.push_back(c);
    }
    return escaped;
}

std::optional<std::vector<std::string>> AutostartEntry::parseExec(std::string_view value) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
        if (i >= value.size()) break;
        std::string argument;
        if (value[i] == '"') {
            ++i;
            bool closed = false;
            while (i < value.size()) {
                char c = value[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < value.size())
                    c = value[i++];
                else if (c == '%') {
                    if (i < value.size() && value[i] == '%')
                        ++i;
                    else
                        return std::nullopt;
                }
                argument.push_back(c);
            }
            if (!closed) return std::nullopt;
            if (i < value.size() && value[i] != ' ' && value[i] != '\t') return std::nullopt;
        } else {
            while (i < value.size() && value[i] != ' ' && value[i] != '\t') {
                char c = value[i++];
                if (c == '%') {
                    if (i < value.size() && value[i] == '%')
                        ++i;
                    else if (i < value.size()) {
                        ++i;  // a field code: nothing to pass for an autostart
                        continue;
                    } else {
                        return std::nullopt;
                    }
                }
                argument.push_back(c);
            }
        }
        arguments.push_back(std::move(argument));
    }
    if (arguments.empty()) return std::nullopt;
    return arguments;
}

std::string AutostartEntry::contents() const {
    std::string exec;
    std::vector<std::string> all{executable_};
    all.insert(all.end(), arguments_.begin(), arguments_.end());
    for (const auto& a : all) {
        auto quoted = execArgument(a);
        if (!quoted) throw std::runtime_error("o caminho do programa tem caracteres que o início de sessão não aceita");
        if (!exec.empty()) exec.push_back(' ');
        exec += *quoted;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Kestrava Probe\n"
           "Comment=Servidor de testes de rede (KVTP/1) para o app Kestrava\n"
           "Exec=" +
           exec +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemService::Status AutostartEntry::status() const {
    auto text = AtomicFile::read(file_);
    if (!text) {
        std::error_code error;
        if (std::filesystem::exists(file_, error)) return Status::notFound;  // there, but unreadable
        return executable_.empty() ? Status::notFound : Status::notRegistered;
    }
    auto keys = readKeys(*text);
    if (keys.hidden || keys.disabled) return Status::notRegistered;
    if (!keys.exec) return Status::notFound;
    auto command = parseExec(*keys.exec);
    if (!command || !ProcessRunner::isExecutableFile(command->front())) return Status::notFound;
    return Status::enabled;
}

std::optional<std::vector<std::string>> AutostartEntry::storedCommand() const {
    auto text = AtomicFile::read(file_);
    if (!text) return std::nullopt;
    auto keys = readKeys(*text);
    if (!keys.exec) return std::nullopt;
    return parseExec(*keys.exec);
}

void AutostartEntry::registerItem() {
    if (executable_.empty()) throw std::runtime_error("não foi possível saber onde está o programa");
    try {
        AtomicFile::write(file_, contents());
    } catch (const std::system_error& error) {
        throw std::runtime_error("não foi possível gravar " + file_.string() + " (" +
                                 systemErrorText(error.code().value()) + ")");
    }
}

void AutostartEntry::unregisterItem() {
    std::error_code error;
    std::filesystem::remove(file_, error);
    if (error)
        throw std::runtime_error("não foi possível apagar " + file_.string() + " (" + systemErrorText(error.value()) +
                                 ")");
}

void AutostartEntry::openSettings() {
    for (const auto& command : std::vector<std::vector<std::string>>{{"gnome-session-properties"},
                                                                     {"systemsettings", "kcm_autostart"},
                                                                     {"gnome-tweaks"},
                                                                     {"xdg-open", file_.parent_path().string()}})
        if (ProcessRunner::spawnDetached(command)) return;
}

}  // namespace kestrava
