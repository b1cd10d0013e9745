#pragma once
#include "Platform/Log/SystemLog.hpp"
#include "Platform/UniqueFd.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrava {

// The probe's one log. Every line goes to the system log (identity
// "local.kestrava.probe", category "servidor") and, with a timestamp and its
// level, to a file that is rotated by size into numbered older files. Texts
// are escaped so that nothing a client sends can break or forge a line.
// Safe from any thread; logging never fails its caller. After a failed write
// the file is tried again at most once a second, and the first line that
// gets through is preceded by one saying how many were lost.
class ProbeLogger {
public:
    enum class Level { info, warning, error, debug };

    static constexpr std::size_t smallestMaxBytes = 4096;
    static constexpr const char* systemIdentity = "local.kestrava.probe";
    static constexpr const char* systemCategory = "servidor";
    static constexpr std::chrono::seconds retryInterval{1};
    static constexpr std::chrono::seconds defaultFoldWindow{10};
    static constexpr std::size_t maxFolds = 4096;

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
    // A line that one client may cause again and again: key names its
    // address and kind. The first of a key in 10 s is written; the others in
    // those 10 s are counted and written as one line when the window is over
    // ("… e mais N vezes em 10 s"), at a later line or at close().
    void repeated(Level level, std::string_view key, std::string_view message);
    // Whole seconds, at least 1; set before the first line (tests shorten it).
    void setFoldWindow(std::chrono::seconds window) { foldWindow_ = std::max(window, std::chrono::seconds(1)); }

    // Writes the pending folded lines and closes the file; a later line opens it again.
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
    using SteadyTime = std::chrono::steady_clock::time_point;
    struct Fold {
        SteadyTime start;
        std::int64_t more = 0;
        Level level = Level::info;
        std::string message;
    };
    struct Folded {
        Level level;
        std::string message;
    };

    bool openLocked();
    void closeLocked();
    void rotateLocked();
    // Under the file mutex: writes all of bytes, or marks the file failed.
    bool writeLocked(const std::string& bytes);
    void failLocked(int code);
    // The windows that are over (all of them with `all`), as summary lines.
    std::vector<Folded> takeFolds(SteadyTime now, bool all);
    Folded summary(const Fold& fold) const;
    void writeFolds(SteadyTime now, bool all);

    const std::optional<std::filesystem::path> fileURL_;
    const std::size_t maxBytes_;
    const int keep_;
    const bool includeDebug_;
    std::shared_ptr<SystemLog> system_;

    std::mutex mutex_;
    UniqueFd handle_;
    std::uint64_t size_ = 0;
    // Since the last failed write or open: when, why, lines lost, and
    // whether it left half a line in the file.
    std::optional<SteadyTime> failedAt_;
    std::string failure_;
    std::int64_t lost_ = 0;
    bool partial_ = false;

    std::mutex foldMutex_;
    std::unordered_map<std::string, Fold> folds_;
    std::chrono::seconds foldWindow_ = defaultFoldWindow;
    std::atomic<std::int64_t> nextSweep_{0};
};

}  // namespace kestrava
