#pragma once
// The runs the load result views are shown with, shared by the offscreen and
// the keyboard tests.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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

// The texts under `root` that are not shown whole: a label narrower or lower
// than its text needs (a wrapped one: its longest word and its lines), or one
// cut by the edge of a widget around it (a strip that scrolls sideways among
// them; a page's foot below the fold is not cut). One line for each, naming
// the text and the room it had.
inline std::vector<std::string> cutTexts(const QWidget& root) {
    std::vector<std::string> out;
    const QWidget* window = root.window();
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(window)) continue;
        QRect shown(label->mapTo(window, QPoint(0, 0)), label->size());
        for (const QWidget* p = label->parentWidget(); p && p != window; p = p->parentWidget()) {
            QRect around(p->mapTo(window, QPoint(0, 0)), p->size());
            // A page that scrolls down shows the rest of its texts below the fold.
            auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            if (area && area->viewport() == p) {
                around.setTop(shown.top());
                around.setBottom(shown.bottom());
            }
            shown &= around;
        }
        int needWidth = label->sizeHint().width();
        int needHeight = label->sizeHint().height();
        if (label->wordWrap()) {
            const QMargins m = label->contentsMargins();
            needWidth = 0;
            for (const QString& word :
                 label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                needWidth = std::max(needWidth, label->fontMetrics().horizontalAdvance(word));
            needWidth += m.left() + m.right() + 2 * label->margin();
            needHeight = label->heightForWidth(label->width());
        }
        if (shown.width() + 1 < needWidth || shown.height() + 1 < needHeight)
            out.push_back("“" + label->text().toStdString() + "” shown " + std::to_string(shown.width()) + "×" +
                          std::to_string(std::max(0, shown.height())) + " px, needs " + std::to_string(needWidth) +
                          "×" + std::to_string(needHeight));
    }
    return out;
}

}  // namespace kestrava::test
