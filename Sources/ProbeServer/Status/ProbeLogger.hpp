#pragma once
#include "Platform/Log/SystemLog.hpp"
#include "Platform/UniqueFd.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava {

// The probe's one log. Every line goes to the system log (identity
// "local.kestrava.probe", category "servidor") and, with a timestamp and its
// level, to a file that is rotated by size into numbered older files. Texts
// are escaped so that nothing a client sends can break or forge a line.
// Safe from any thread; logging never fails its caller.
class ProbeLogger {
public:
    enum class Level { info, warning, error, debug };

    static constexpr std::size_t smallestMaxBytes = 4096;
    static constexpr const char* systemIdentity = "local.kestrava.probe";
    static constexpr const char* systemCategory = "servidor";

    // fileURL nullopt logs to the system log only. maxBytes is raised to at
    // least 4096 and keep to at least 1. The file is not touched before the
    // first line. systemLog nullptr means the real system log.
    ProbeLogger(std::optional<std::filesystem::path> fileURL, std::size_t maxBytes, int keep, bool includeDebug,
                std::shared_ptr<SystemLog> systemLog = nullptr);
    ~ProbeLogger();
    ProbeLogger(const ProbeLogger&) = delete;
    ProbeLogger& operator=(const ProbeLogger&) = delete;

    // "probe.log" in the user's logs folder ($XDG_STATE_HOME/Kestrava Probe).
    static std::filesystem::path defaultURL();

    const std::optional<std::filesystem::path>& fileURL() const noexcept { return fileURL_; }
    std::size_t maxBytes() const noexcept { return maxBytes_; }
    int keep() const noexcept { return keep_; }
    bool includeDebug() const noexcept { return includeDebug_; }

    void log(Level level, std::string_view message);
    void info(std::string_view message) { log(Level::info, message); }
    void warning(std::string_view message) { log(Level::warning, message); }
    void error(std::string_view message) { log(Level::error, message); }
    void debug(std::string_view message) { log(Level::debug, message); }

    // Closes the file; a later line opens it again.
    void close();

    // The word written in the file: "info", "aviso", "erro", "debug".
    static std::string_view text(Level level) noexcept;
    static std::optional<Level> level(std::string_view text) noexcept;

    // The message made safe for one line: control characters (C0, DEL, C1),
    // the Unicode line and paragraph separators and bytes that are not UTF-8
    // are written as \n, \r, \t or \xHH / \u{HHHH} escapes.
    static std::string escaped(std::string_view message);

    // "yyyy-MM-dd HH:mm:ss.SSS" in the local time zone.
    static std::string timestamp(std::chrono::system_clock::time_point when);

    // The numbered older file: <folder>/<stem>.<number>.log.
    std::filesystem::path rotatedURL(int number) const;

private:
    bool openLocked();
    void closeLocked();
    void rotateLocked();

    const std::optional<std::filesystem::path> fileURL_;
    const std::size_t maxBytes_;
    const int keep_;
    const bool includeDebug_;
    std::shared_ptr<SystemLog> system_;

    std::mutex mutex_;
    UniqueFd handle_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace kestrava
