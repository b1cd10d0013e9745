#pragma once
#include "ProbeMenuBar/Permissions/LoginItemService.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava {

// The login item on a Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/kestrava-probe.desktop, whose Exec line starts
// the probe. Registering writes it atomically; unregistering removes it.
//   missing, or switched off by the user (Hidden=true,
//   X-GNOME-Autostart-enabled=false)           → not registered
//   present, its program an executable file     → enabled
//   present, its program gone or unreadable     → not found
// Nothing on a desktop has to approve an entry, so "requires approval" never
// comes from here.
class AutostartEntry final : public LoginItemService {
public:
    static constexpr const char* fileName = "kestrava-probe.desktop";

    // The entry that starts this executable with these arguments.
    AutostartEntry(std::filesystem::path file, std::string executable, std::vector<std::string> arguments = {});
    // The entry in the user's autostart folder for the running executable.
    // This executable with these arguments (the probe's port when it is not
    // the default, so that it listens there again after login).
    static AutostartEntry forCurrentApplication(std::vector<std::string> arguments = {});
    static std::filesystem::path defaultFile();

    const std::filesystem::path& file() const noexcept { return file_; }

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;
    // The desktop's "startup applications" window, the first one present.
    void openSettings() override;

    // The program and arguments of the stored entry's Exec line.
    std::optional<std::vector<std::string>> storedCommand() const;

    // The whole entry as written.
    std::string contents() const;

    // One argument as the desktop entry format wants it inside Exec, string
    // escapes included; nothing for an argument with a control character,
    // which an Exec line cannot carry.
    static std::optional<std::string> execArgument(std::string_view argument);
    // The arguments of an Exec value as read from the file; nothing for a
    // value the format does not allow (an open quote, a field code).
    static std::optional<std::vector<std::string>> parseExec(std::string_view value);

private:
    std::filesystem::path file_;
    std::string executable_;
    std::vector<std::string> arguments_;
};

}  // namespace kestrava
