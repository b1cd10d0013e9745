#include "Platform/Folders.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace kestrava {

namespace {

std::filesystem::path home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    // getpwuid_r: the folders are looked up from any thread.
    passwd entry{};
    passwd* pw = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &pw) == 0 && pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path xdg(const char* variable, const char* fallbackBelowHome) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return home() / fallbackBelowHome;
}

}  // namespace

std::filesystem::path Folders::data() { return xdg("XDG_DATA_HOME", ".local/share") / "Kestrava"; }
std::filesystem::path Folders::logs() { return xdg("XDG_STATE_HOME", ".local/state") / "Kestrava Probe"; }
std::filesystem::path Folders::config() { return configHome() / "Kestrava"; }
std::filesystem::path Folders::configHome() { return xdg("XDG_CONFIG_HOME", ".config"); }

}  // namespace kestrava
