#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>

#include "Platform/UserDefaults.hpp"
#include "Support/Check.hpp"
#include "Support/FuzzTarget.hpp"

using namespace kestrava;
using nlohmann::json;

namespace {

// A folder of our own for the whole run, in memory when the system has one.
const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/kestrava-fuzz-defaults-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(folder(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return path;
}

// The typed reads, written out from what each promises.
std::optional<std::int64_t> expectedInteger(const json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = folder() / "defaults.json";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove(entry.path(), ec);
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto document = json::parse(data, data + size, nullptr, false);
    const bool readable = !document.is_discarded() && document.is_object();

    UserDefaults defaults(file);
    // An unreadable file is set aside for a person to look at, never lost.
    FUZZ_CHECK(std::filesystem::exists(file) == readable);
    if (!readable) {
        FUZZ_CHECK(std::filesystem::exists(folder() / "defaults.json.bad"));
        return 0;
    }

    for (const auto& [key, value] : document.items()) {
        FUZZ_CHECK(defaults.contains(key));
        FUZZ_CHECK(defaults.integer(key) == expectedInteger(value));
        const auto d = defaults.doubleValue(key);
        FUZZ_CHECK(d.has_value() == value.is_number());
        if (d) FUZZ_CHECK(std::isfinite(*d));
        FUZZ_CHECK(defaults.boolean(key).has_value() == value.is_boolean());
        FUZZ_CHECK(defaults.string(key).has_value() == value.is_string());
        if (const auto bytes = defaults.data(key)) {
            FUZZ_CHECK(value.is_object() && value.size() == 1 && value.contains("data"));
            // Written again, the same bytes come back.
            FUZZ_CHECK(defaults.setData(key, *bytes));
            FUZZ_CHECK(defaults.data(key) == bytes);
            FUZZ_CHECK(UserDefaults(file).data(key) == bytes);
        }
    }
    return 0;
}
