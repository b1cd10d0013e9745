#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace kestrava {

// A typed key-value store in one JSON file, the stand-in for the system's user
// defaults. Every change is written through atomically. A file that cannot be
// decoded is set aside as ".bad" and the store starts empty. Thread-safe.
class UserDefaults {
public:
    using Data = std::vector<std::uint8_t>;

    explicit UserDefaults(std::filesystem::path file);

    // The shared store: "defaults.json" in the config folder.
    static UserDefaults& standard();

    const std::filesystem::path& file() const noexcept { return file_; }

    bool contains(const std::string& key) const;
    // Typed reads return nullopt when the key is missing or holds another kind.
    // An integer reads as a double too; a double with no fraction as an integer.
    std::optional<std::int64_t> integer(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<Data> data(const std::string& key) const;

    // Writes return false when the file could not be written; the value is
    // then kept in memory for this run all the same.
    bool set(const std::string& key, std::int64_t value);
    bool set(const std::string& key, int value) { return set(key, static_cast<std::int64_t>(value)); }
    bool set(const std::string& key, double value);
    bool set(const std::string& key, bool value);
    bool set(const std::string& key, const std::string& value);
    bool set(const std::string& key, const char* value) { return set(key, std::string(value)); }
    bool setData(const std::string& key, const Data& value);
    bool setData(const std::string& key, const std::string& bytes);
    bool remove(const std::string& key);

private:
    bool store(const std::string& key, nlohmann::json value);
    bool saveLocked();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

}  // namespace kestrava
