#pragma once
#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrava {

// The probe editions the application carries among its resources: the
// version they all install and, per probe platform, the file of its build
// with its size, SHA-256 digest and signature.
struct ProbeUpdateCatalog {
    struct Package {
        std::string platform;
        std::string resource;  // file name in the resources folder, extension included
        std::int64_t size = 0;
        std::string sha256;     // lower- or upper-case hexadecimal
        std::string signature;  // opaque here; the probe checks it
        friend bool operator==(const Package&, const Package&) = default;
    };

    std::string version;
    std::vector<Package> packages;

    friend bool operator==(const ProbeUpdateCatalog&, const ProbeUpdateCatalog&) = default;

    static constexpr const char* resourceName = "ProbeUpdates.json";

    // The application's resources: $KESTRAVA_RESOURCES when it holds the
    // catalogue, else <executable folder>/../share/kestrava (the installed
    // layout), which may hold nothing; empty when the executable is unknown.
    static std::filesystem::path applicationResources();

    // "ProbeUpdates.json" of the folder; none when it is missing, unreadable
    // or not a catalogue (every key required with its type).
    static std::optional<ProbeUpdateCatalog> bundled(const std::filesystem::path& resources);

    // The first package whose platform equals the text exactly.
    std::optional<Package> package(const std::optional<std::string>& platform) const;

    // The package's build from the folder, only when its length is the
    // package's size and its SHA-256 is the package's digest: a build that
    // does not match its entry is never handed on.
    std::optional<std::vector<std::uint8_t>> payload(const Package& package,
                                                     const std::filesystem::path& resources) const;

    // The folder holds a file under the package's resource name, whether or
    // not it matches the entry.
    bool holdsFile(const Package& package, const std::filesystem::path& resources) const;

    // The build's length and digest match the entry.
    static bool matches(const Package& package, std::span<const std::uint8_t> build);
};

// Strict: every key present with its JSON type ("size" an integer); others ignored.
void to_json(nlohmann::json& j, const ProbeUpdateCatalog::Package& package);
void from_json(const nlohmann::json& j, ProbeUpdateCatalog::Package& package);
void to_json(nlohmann::json& j, const ProbeUpdateCatalog& catalog);
void from_json(const nlohmann::json& j, ProbeUpdateCatalog& catalog);

}  // namespace kestrava
