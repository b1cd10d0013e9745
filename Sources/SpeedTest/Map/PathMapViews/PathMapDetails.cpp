#include "SpeedTest/Map/PathMapViews/PathMapDetails.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapStyle.hpp"

namespace kestrava {

PathMapDetails::PathMapDetails(const PathMap& map, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    for (std::size_t i = 0; i < map.nodes.size(); ++i) {
        const auto& node = map.nodes[i];
        QString title = QString::fromStdString(node.title);
        if (node.name) title += QStringLiteral(" · ") + QString::fromStdString(*node.name);
        block(PathMapStyle::symbol(node.kind), title, node.details,
              node.inferred ? std::optional<std::string>(inferredNote) : std::nullopt, 0);
        if (i < map.segments.size()) {
            const auto& segment = map.segments[i];
            block(PathMapStyle::symbol(segment.medium), QString::fromStdString(segment.title), segment.details,
                  segment.note, 22);
        }
    }
}

void PathMapDetails::block(std::string_view symbol, const QString& title, const std::vector<PathMap::Detail>& details,
                           const std::optional<std::string>& note, int indent) {
    const bool node = indent == 0;
    auto* row = new QHBoxLayout;
    row->setContentsMargins(indent, 0, 0, 0);
    row->setSpacing(8);
    auto* icon = new SymbolView(std::string(symbol), Typography::pointSize(TextStyle::caption), this);
    icon->setFixedWidth(18);
    if (node)
        icon->setColor(PathMapStyle::pathMapTint());
    else
        icon->setTone(TextLabel::Tone::secondary);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto add = [&](QLabel* label) {
        labels_.push_back(label);
        return label;
    };
    column->addWidget(add(PathMapStyle::selectable(
        title, Typography::font(TextStyle::callout, node ? QFont::DemiBold : QFont::Normal), false, this)));
    if (!details.empty()) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(2);
        int r = 0;
        for (const auto& d : details) {
            QLabel* label = add(PathMapStyle::selectable(QString::fromStdString(d.label),
                                                         Typography::font(TextStyle::caption), true, this));
            label->setWordWrap(false);
            grid->addWidget(label, r, 0, Qt::AlignTop);
            grid->addWidget(add(PathMapStyle::selectable(QString::fromStdString(d.value),
                                                         Typography::font(TextStyle::caption), false, this)),
                            r, 1, Qt::AlignTop);
            ++r;
        }
        grid->setColumnStretch(1, 1);
        column->addLayout(grid);
    }
    if (note) {
        QFont italic = Typography::font(TextStyle::caption);
        italic.setItalic(true);
        column->addWidget(add(PathMapStyle::selectable(QString::fromStdString(*note), italic, true, this)));
    }
    row->addLayout(column, 1);
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

QStringList PathMapDetails::texts() const {
    QStringList out;
    for (const QLabel* l : labels_) out << l->text();
    return out;
}

}  // namespace kestrava
