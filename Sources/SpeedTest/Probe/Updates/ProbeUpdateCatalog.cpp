#include "SpeedTest/Probe/Updates/ProbeUpdateCatalog.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "Base/DecodingError.hpp"
#include "Base/SHA256.hpp"

namespace kestrava {

namespace {

const nlohmann::json& member(const nlohmann::json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end()) throw DecodingError(std::string("campo ausente \"") + key + "\"");
    return *it;
}

std::string text(const nlohmann::json& j, const char* key) {
    const auto& value = member(j, key);
    if (!value.is_string()) throw DecodingError(std::string("valor inválido em \"") + key + "\"");
    return value.get<std::string>();
}

std::optional<std::vector<std::uint8_t>> readWhole(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool sameHex(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

void to_json(nlohmann::json& j, const ProbeUpdateCatalog::Package& p) {
    j = {{"platform", p.platform},
         {"resource", p.resource},
         {"size", p.size},
         {"sha256", p.sha256},
         {"signature", p.signature}};
}

void from_json(const nlohmann::json& j, ProbeUpdateCatalog::Package& p) {
    if (!j.is_object()) throw DecodingError("esperado um objeto em pacote");
    ProbeUpdateCatalog::Package out;
    out.platform = text(j, "platform");
    out.resource = text(j, "resource");
    const auto& size = member(j, "size");
    if (size.is_number_unsigned()) {
        if (size.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw DecodingError("valor inválido em \"size\"");
        out.size = static_cast<std::int64_t>(size.get<std::uint64_t>());
    } else if (size.is_number_integer()) {
        out.size = size.get<std::int64_t>();
    } else {
        throw DecodingError("valor inválido em \"size\"");
    }
    out.sha256 = text(j, "sha256");
    out.signature = text(j, "signature");
    p = std::move(out);
}

void to_json(nlohmann::json& j, const ProbeUpdateCatalog& c) { j = {{"version", c.version}, {"packages", c.packages}}; }

void from_json(const nlohmann::json& j, ProbeUpdateCatalog& c) {
    if (!j.is_object()) throw DecodingError("esperado um objeto no catálogo");
    ProbeUpdateCatalog out;
    out.version = text(j, "version");
    const auto& packages = member(j, "packages");
    if (!packages.is_array()) throw DecodingError("valor inválido em \"packages\"");
    for (const auto& p : packages) out.packages.push_back(p.get<ProbeUpdateCatalog::Package>());
    c = std::move(out);
}

std::filesystem::path ProbeUpdateCatalog::applicationResources() {
    std::error_code ec;
    if (const char* folder = std::getenv("KESTRAVA_RESOURCES"); folder && *folder) {
        const std::filesystem::path candidate(folder);
        if (std::filesystem::is_regular_file(candidate / resourceName, ec)) return candidate;
    }
    // Installed as <prefix>/bin/<program> beside <prefix>/share/kestrava.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return executable.parent_path().parent_path() / "share" / "kestrava";
}

std::optional<ProbeUpdateCatalog> ProbeUpdateCatalog::bundled(const std::filesystem::path& resources) {
    const auto bytes = readWhole(resources / resourceName);
    if (!bytes) return std::nullopt;
    try {
        return nlohmann::json::parse(bytes->begin(), bytes->end()).get<ProbeUpdateCatalog>();
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ProbeUpdateCatalog::Package> ProbeUpdateCatalog::package(
    const std::optional<std::string>& platform) const {
    if (!platform) return std::nullopt;
    for (const auto& p : packages)
        if (p.platform == *platform) return p;
    return std::nullopt;
}

bool ProbeUpdateCatalog::matches(const Package& package, std::span<const std::uint8_t> build) {
    return package.size >= 0 && build.size() == static_cast<std::uint64_t>(package.size) &&
           sameHex(SHA256::hex(SHA256::of(build)), package.sha256);
}

namespace {

// Only a plain file name: the catalogue cannot point outside the folder.
std::optional<std::filesystem::path> resourceFile(const ProbeUpdateCatalog::Package& package,
                                                  const std::filesystem::path& resources) {
    const std::filesystem::path name(package.resource);
    if (package.resource.empty() || name.filename() != name || name == "." || name == "..") return std::nullopt;
    return resources / name;
}

}  // namespace

bool ProbeUpdateCatalog::holdsFile(const Package& package, const std::filesystem::path& resources) const {
    const auto file = resourceFile(package, resources);
    std::error_code ec;
    return file && std::filesystem::is_regular_file(*file, ec);
}

std::optional<std::vector<std::uint8_t>> ProbeUpdateCatalog::payload(const Package& package,
                                                                     const std::filesystem::path& resources) const {
    const auto file = resourceFile(package, resources);
    if (!file) return std::nullopt;
    auto bytes = readWhole(*file);
    if (!bytes || !matches(package, *bytes)) return std::nullopt;
    return bytes;
}

}  // namespace kestrava
