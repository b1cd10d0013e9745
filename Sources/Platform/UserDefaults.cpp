#include "Platform/UserDefaults.hpp"

#include "Platform/AtomicFile.hpp"
#include "Platform/Folders.hpp"

#include <cmath>
#include <cstdint>
#include <system_error>

namespace kestrava {

namespace {

// Binary values are kept as {"data": "<base64>"} so they stay apart from texts.
constexpr const char* dataKey = "data";
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encodeBase64(const std::uint8_t* p, std::size_t n) {
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    for (std::size_t i = 0; i < n; i += 3) {
        std::uint32_t v = std::uint32_t(p[i]) << 16;
        if (i + 1 < n) v |= std::uint32_t(p[i + 1]) << 8;
        if (i + 2 < n) v |= p[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < n ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < n ? alphabet[v & 63] : '=';
    }
    return out;
}

std::optional<UserDefaults::Data> decodeBase64(const std::string& s) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    if (s.size() % 4 != 0) return std::nullopt;
    UserDefaults::Data out;
    out.reserve(s.size() / 4 * 3);
    for (std::size_t i = 0; i < s.size(); i += 4) {
        int pad = 0;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i + k];
            if (c == '=' && i + 4 == s.size() && k >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            int d = value(c);
            if (d < 0 || pad) return std::nullopt;
            v = (v << 6) | std::uint32_t(d);
        }
        out.push_back(std::uint8_t(v >> 16));
        if (pad < 2) out.push_back(std::uint8_t(v >> 8));
        if (pad < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    auto bytes = AtomicFile::read(file_);
    if (!bytes) return;
    auto parsed = nlohmann::json::parse(*bytes, nullptr, false);
    if (parsed.is_object()) {
        values_ = std::move(parsed);
        return;
    }
    // Keep what could not be read for a person to look at; start empty.
    if (AtomicFile::setAside(file_)) {
        std::error_code ec;
        std::filesystem::remove(file_, ec);
    }
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults shared(Folders::config() / "defaults.json");
    return shared;
}

bool UserDefaults::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::optional<std::int64_t> UserDefaults::integer(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    // An unsigned value beyond the signed range is no integer of ours, not a negative one.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<bool> UserDefaults::boolean(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<UserDefaults::Data> UserDefaults::data(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_object() || it->size() != 1) return std::nullopt;
    auto d = it->find(dataKey);
    if (d == it->end() || !d->is_string()) return std::nullopt;
    return decodeBase64(d->get<std::string>());
}

bool UserDefaults::set(const std::string& key, std::int64_t value) { return store(key, value); }
bool UserDefaults::set(const std::string& key, double value) {
    // JSON has no NaN or infinity; refuse rather than write a file that cannot be read.
    if (!std::isfinite(value)) return false;
    return store(key, value);
}
bool UserDefaults::set(const std::string& key, bool value) { return store(key, value); }
bool UserDefaults::set(const std::string& key, const std::string& value) { return store(key, value); }
bool UserDefaults::setData(const std::string& key, const Data& value) {
    return store(key, nlohmann::json{{dataKey, encodeBase64(value.data(), value.size())}});
}
bool UserDefaults::setData(const std::string& key, const std::string& bytes) {
    return store(key, nlohmann::json{
                          {dataKey, encodeBase64(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())}});
}

bool UserDefaults::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key) == 0) return true;
    return saveLocked();
}

bool UserDefaults::store(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    return saveLocked();
}

bool UserDefaults::saveLocked() {
    try {
        AtomicFile::write(file_, values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace kestrava
