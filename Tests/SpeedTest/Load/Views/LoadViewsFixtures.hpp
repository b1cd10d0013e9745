#pragma once
// The runs the load result views are shown with, shared by the offscreen and
// the keyboard tests.
#include <QApplication>
#include <QVBoxLayout>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadRun/Summary/LoadRunSummary.hpp"

namespace kestrava::test {

// One of the analysis tests' recorded runs, by file name without ".json".
inline LoadAnalysis loadAnalysisOf(const std::string& name) {
    std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/Tests/SpeedTest/Load/LoadAnalysis/Fixtures/" + name +
                     ".json");
    return LoadAnalysis::analyze(nlohmann::json::parse(in).get<LoadRunSummary>());
}

// Three steps: clear, oscillating, worse (its latency worse).
inline LoadPath steppedLoadPath() {
    using S = LoadPath::Level::Status;
    LoadPath p;
    p.unit = "conexões";
    p.target = 3000;
    const std::int64_t healths[] = {100, 45, 0};
    const S statuses[] = {S::ok, S::oscillation, S::worse};
    for (int i = 0; i < 3; ++i) {
        LoadPath::Level l;
        l.index = i;
        l.stats.level = 1000 * (i + 1);
        l.health = healths[i];
        l.status = statuses[i];
        for (auto m : LoadPath::allMetrics) {
            LoadPath::Item item;
            item.metric = m;
            item.status =
                i == 2 && m == LoadPath::Metric::latency ? LoadPath::Item::Status::worse : LoadPath::Item::Status::ok;
            item.score = i == 2 ? 40 : 100;
            item.value = m == LoadPath::Metric::bandwidth ? "94,3 Mbps" : "2,0 ms";
            l.items.push_back(item);
        }
        p.levels.push_back(l);
    }
    p.clearUpTo = 1000;
    return p;
}

// Shows `content` in `window` (a plain one with 16-point margins) in an
// appearance at `width`, at the height its layout wants there.
inline void hostAtWidth(QWidget& window, QWidget& content, Appearance appearance, int width) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(&content);
    Theme::apply(window, appearance);
    window.setAutoFillBackground(true);
    window.resize(width, 100);
    window.show();
    for (int i = 0; i < 3; ++i) {
        layout->activate();
        window.resize(width, layout->hasHeightForWidth() ? layout->heightForWidth(width) : window.sizeHint().height());
        QApplication::processEvents();
    }
}

}  // namespace kestrava::test
