#include "SpeedTest/Load/LoadHistory/LoadHistoryFile.hpp"

#include <nlohmann/json.hpp>

namespace kestrava {

std::vector<LoadRunSummary> LoadHistoryFile::load() const {
    auto document = file_.read();
    if (!document) return {};
    if (!document->is_array()) {
        file_.setAside();
        return {};
    }
    std::vector<LoadRunSummary> runs;
    bool damaged = false;
    for (const auto& element : *document) {
        try {
            runs.push_back(element.get<LoadRunSummary>());
        } catch (const std::exception&) {
            damaged = true;
        }
    }
    if (damaged) file_.setAside();
    return runs;
}

std::optional<std::string> LoadHistoryFile::save(const std::vector<LoadRunSummary>& runs) const {
    try {
        file_.write(nlohmann::json(runs));
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace kestrava
