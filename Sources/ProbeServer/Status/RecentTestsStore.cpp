#include "ProbeServer/Status/RecentTestsStore.hpp"

#include "Platform/UserDefaults.hpp"

#include <exception>
#include <nlohmann/json.hpp>

namespace kestrava {

RecentTestsStore::RecentTestsStore(UserDefaults& defaults) : defaults_(defaults) {}

RecentTestsStore::~RecentTestsStore() { (void)flush(); }

std::optional<std::string> RecentTestsStore::encode(const std::vector<ProbeTestRecord>& records) {
    try {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const ProbeTestRecord& record : records) {
            // Filled in place: a to_json that throws inside json's converting
            // constructor would leak the half-built value.
            nlohmann::ordered_json element;
            to_json(element, record);
            array.push_back(std::move(element));
        }
        return array.dump();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<ProbeTestRecord>> RecentTestsStore::decode(std::string_view bytes) {
    try {
        nlohmann::json document = nlohmann::json::parse(bytes.begin(), bytes.end());
        if (!document.is_array()) return std::nullopt;
        std::vector<ProbeTestRecord> records;
        records.reserve(document.size());
        for (const nlohmann::json& element : document) records.push_back(element.get<ProbeTestRecord>());
        return records;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool RecentTestsStore::save(const std::vector<ProbeTestRecord>& recent) {
    if (recent.empty() || recent == saved_) return false;
    auto bytes = encode(recent);
    if (!bytes) {
        // It never could be stored: trying again would change nothing.
        saved_ = recent;
        unsaved_.reset();
        return false;
    }
    if (!defaults_.setData(defaultsKey, *bytes)) {
        unsaved_ = recent;
        return false;
    }
    saved_ = recent;
    unsaved_.reset();
    return true;
}

bool RecentTestsStore::flush() {
    if (!unsaved_) return false;
    const std::vector<ProbeTestRecord> list = *unsaved_;
    return save(list);
}

std::optional<std::vector<ProbeTestRecord>> RecentTestsStore::restore() {
    auto data = defaults_.data(defaultsKey);
    if (!data) return std::nullopt;
    auto records = decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!records || records->empty()) return std::nullopt;
    saved_ = *records;
    return records;
}

}  // namespace kestrava
