#include "ProbeServer/Status/ProbeLogger.hpp"

#include "Platform/Folders.hpp"
#include "Platform/SystemErrorText.hpp"
#include "Platform/UTF8.hpp"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrava {

namespace {

SystemLog::Type systemType(ProbeLogger::Level level) {
    switch (level) {
    case ProbeLogger::Level::info: return SystemLog::Type::info;
    case ProbeLogger::Level::warning:
    case ProbeLogger::Level::error: return SystemLog::Type::error;
    case ProbeLogger::Level::debug: return SystemLog::Type::debug;
    }
    return SystemLog::Type::info;
}

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 15];
}

void appendCodePoint(std::string& out, std::uint32_t cp) {
    out += "\\u{";
    for (int shift = 12; shift >= 0; shift -= 4) out += hexDigits[(cp >> shift) & 15];
    out += '}';
}

bool writeAll(int fd, const char* data, std::size_t size, std::size_t& written) {
    written = 0;
    while (written < size) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ProbeLogger::ProbeLogger(std::optional<std::filesystem::path> fileURL, std::size_t maxBytes, int keep,
                         bool includeDebug, std::shared_ptr<SystemLog> systemLog)
    : fileURL_(std::move(fileURL)),
      maxBytes_(maxBytes < smallestMaxBytes ? smallestMaxBytes : maxBytes),
      keep_(keep < 1 ? 1 : keep),
      includeDebug_(includeDebug),
      system_(systemLog ? std::move(systemLog) : std::make_shared<SystemLog>(systemIdentity, systemCategory)) {}

ProbeLogger::~ProbeLogger() { close(); }

std::filesystem::path ProbeLogger::defaultURL() { return Folders::logs() / "probe.log"; }

std::string_view ProbeLogger::text(Level level) noexcept {
    switch (level) {
    case Level::info: return "info";
    case Level::warning: return "aviso";
    case Level::error: return "erro";
    case Level::debug: return "debug";
    }
    return "info";
}

std::optional<ProbeLogger::Level> ProbeLogger::level(std::string_view text) noexcept {
    for (Level l : {Level::info, Level::warning, Level::error, Level::debug})
        if (ProbeLogger::text(l) == text) return l;
    return std::nullopt;
}

std::string ProbeLogger::escaped(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size();) {
        auto b = static_cast<unsigned char>(message[i]);
        if (b < 0x80) {
            switch (b) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (b < 0x20 || b == 0x7F)
                    appendHexByte(out, b);
                else
                    out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        std::uint32_t cp = 0;
        std::size_t length = UTF8::sequence(message, i, cp);
        if (length == 0) {
            appendHexByte(out, b);
            ++i;
        } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
            appendCodePoint(out, cp);
            i += length;
        } else {
            out.append(message.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string ProbeLogger::timestamp(std::chrono::system_clock::time_point when) {
    auto sinceEpoch = when.time_since_epoch();
    auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&t, &local);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

std::filesystem::path ProbeLogger::rotatedURL(int number) const {
    std::filesystem::path file = fileURL_.value_or("probe.log");
    return file.parent_path() / (file.stem().string() + "." + std::to_string(number) + ".log");
}

void ProbeLogger::log(Level level, std::string_view message) {
    writeFolds(std::chrono::steady_clock::now(), false);
    std::string safe = escaped(message);
    system_->write(systemType(level), safe);
    if (level == Level::debug && !includeDebug_) return;
    if (!fileURL_) return;

    const std::string stamp = timestamp(std::chrono::system_clock::now());
    std::string line = stamp;
    line += " [";
    line += text(level);
    line += "] ";
    line += safe;
    line += '\n';

    std::lock_guard lock(mutex_);
    if (failedAt_) {
        // A full disk or a folder that comes back: tried again, but not for
        // every line of a busy probe.
        if (std::chrono::steady_clock::now() - *failedAt_ < retryInterval) {
            ++lost_;
            return;
        }
        closeLocked();
    }
    if (!handle_ && !openLocked()) {
        ++lost_;
        return;
    }
    if (failedAt_) {
        std::string note = partial_ ? "\n" : "";
        note += stamp + " [" + std::string(text(Level::warning)) +
                "] O registro em arquivo voltou: " + std::to_string(lost_) +
                (lost_ == 1 ? " linha perdida" : " linhas perdidas") + " enquanto não pôde ser gravado (" + failure_ +
                ")\n";
        if (!writeLocked(note)) {
            ++lost_;
            return;
        }
        failedAt_.reset();
        lost_ = 0;
        partial_ = false;
    }
    // An empty file is not rotated for a line that alone is too long: that
    // would only push a real older file out.
    if (size_ > 0 && size_ + line.size() > maxBytes_) {
        closeLocked();
        rotateLocked();
        if (!openLocked()) {
            ++lost_;
            return;
        }
    }
    if (!writeLocked(line)) ++lost_;
}

bool ProbeLogger::writeLocked(const std::string& bytes) {
    std::size_t written = 0;
    const bool ok = writeAll(handle_.get(), bytes.data(), bytes.size(), written);
    size_ += written;
    if (ok) return true;
    failLocked(errno);
    partial_ = partial_ || written > 0;
    return false;
}

void ProbeLogger::failLocked(int code) {
    failedAt_ = std::chrono::steady_clock::now();
    failure_ = systemErrorText(code);
    closeLocked();
}

void ProbeLogger::close() {
    writeFolds(std::chrono::steady_clock::now(), true);
    std::lock_guard lock(mutex_);
    closeLocked();
}

bool ProbeLogger::openLocked() {
    std::error_code ec;
    if (auto folder = fileURL_->parent_path(); !folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
        failLocked(ec.value());
        return false;
    }
    UniqueFd file(::open(fileURL_->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (!file) {
        failLocked(errno);
        return false;
    }
    off_t end = ::lseek(file.get(), 0, SEEK_END);
    if (end < 0) {
        failLocked(errno);
        return false;
    }
    handle_ = std::move(file);
    size_ = static_cast<std::uint64_t>(end);
    return true;
}

// ---------------------------------------------------------------- folding

void ProbeLogger::repeated(Level level, std::string_view key, std::string_view message) {
    const SteadyTime now = std::chrono::steady_clock::now();
    std::optional<Folded> ended;
    bool write = false;
    {
        std::lock_guard lock(foldMutex_);
        const std::string name(key);
        auto it = folds_.find(name);
        if (it != folds_.end() && now - it->second.start < foldWindow_) {
            ++it->second.more;
        } else {
            if (it != folds_.end()) {
                if (it->second.more > 0) ended = summary(it->second);
                folds_.erase(it);
            }
            // Past this many keys at once, lines are written as they come
            // rather than kept track of without bound.
            if (folds_.size() < maxFolds) folds_.emplace(name, Fold{now, 0, level, std::string(message)});
            write = true;
        }
    }
    if (ended) log(ended->level, ended->message);
    if (write) log(level, message);
}

ProbeLogger::Folded ProbeLogger::summary(const Fold& fold) const {
    return {fold.level, fold.message + " … e mais " + std::to_string(fold.more) +
                            (fold.more == 1 ? " vez em " : " vezes em ") + std::to_string(foldWindow_.count()) + " s"};
}

std::vector<ProbeLogger::Folded> ProbeLogger::takeFolds(SteadyTime now, bool all) {
    std::vector<Folded> out;
    std::lock_guard lock(foldMutex_);
    for (auto it = folds_.begin(); it != folds_.end();) {
        if (!all && now - it->second.start < foldWindow_) {
            ++it;
            continue;
        }
        if (it->second.more > 0) out.push_back(summary(it->second));
        it = folds_.erase(it);
    }
    return out;
}

void ProbeLogger::writeFolds(SteadyTime now, bool all) {
    // Looked at once a second at most; the lines written here do not look again.
    const std::int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::int64_t next = nextSweep_.load();
    if (!all && (at < next || !nextSweep_.compare_exchange_strong(next, at + 1'000'000'000))) return;
    if (all) nextSweep_.store(at + 1'000'000'000);
    for (const Folded& line : takeFolds(now, all)) log(line.level, line.message);
}

void ProbeLogger::closeLocked() { handle_.reset(); }

void ProbeLogger::rotateLocked() {
    std::error_code ec;
    std::filesystem::remove(rotatedURL(keep_), ec);
    for (int n = keep_ - 1; n >= 1; --n) {
        auto from = rotatedURL(n);
        if (std::filesystem::exists(from, ec)) std::filesystem::rename(from, rotatedURL(n + 1), ec);
    }
    std::filesystem::rename(*fileURL_, rotatedURL(1), ec);
}

}  // namespace kestrava
