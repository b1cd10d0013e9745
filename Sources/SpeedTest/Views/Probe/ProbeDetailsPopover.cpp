#include "SpeedTest/Views/Probe/ProbeDetailsPopover.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Views/Probe/Logic/ProbeText.hpp"

namespace kestrava {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Long texts from the network are cut on screen and kept whole for copying.
constexpr int longestShown = 80;

QLabel* selectable(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFont(Typography::font(TextStyle::callout));
    QString shown = q(text);
    if (shown.size() > longestShown) {
        label->setToolTip(shown.left(400));
        shown = shown.left(longestShown - 1) + QStringLiteral("…");
    }
    label->setText(shown);
    return label;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ProbeDetailsPopover::rows(const Info& info) {
    std::vector<std::pair<std::string, std::string>> rows;
    const auto facing = info.facingInterface();
    // A fact the probe sent empty leaves its row out, as a missing one does.
    const auto said = ProbeText::said;
    if (said(info.os)) rows.emplace_back("Sistema", *info.os);
    if (said(info.version)) rows.emplace_back("Kestrava Probe", "versão " + *info.version);
    if (facing && said(facing->ip))
        rows.emplace_back("IP", *facing->ip + (facing->prefix ? "/" + std::to_string(*facing->prefix) : ""));
    else if (info.address)
        rows.emplace_back("IP", info.address->description());
    if (facing && (said(facing->adapter) || said(facing->name)))
        rows.emplace_back("Placa", said(facing->adapter) ? *facing->adapter : *facing->name);
    if (facing)
        if (auto link = ProbeText::link(*facing)) rows.emplace_back("Link", *link);
    if (facing && said(facing->mac)) rows.emplace_back("MAC", *facing->mac);
    std::vector<std::string> cpu;
    if (said(info.cpuModel)) cpu.push_back(*info.cpuModel);
    if (info.cpuCount) cpu.push_back(std::to_string(*info.cpuCount) + " núcleos lógicos");
    const std::string processor = ProbeText::joined(cpu);
    if (!processor.empty()) rows.emplace_back("Processador", processor);
    return rows;
}

ProbeDetailsPopover::ProbeDetailsPopover(const Info& info, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    setMinimumWidth(280);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(6);
    const QFont headline = Typography::font(TextStyle::headline);
    heading->addWidget(new SymbolView(ProbeSystem::symbol(info.os), headline.pixelSize() * 1.15, this));
    auto* name = new TextLabel(q(info.displayName()), this);
    name->setLabelFont(headline);
    name->setToolTip(name->text().left(400));
    name->setMaximumWidth(480);
    heading->addWidget(name, 1);
    column->addLayout(heading);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const auto& [title, value] : rows(info)) {
        auto* key = new TextLabel(q(title), this);
        key->setLabelFont(Typography::font(TextStyle::callout));
        keys_.push_back(key);
        grid->addWidget(key, row, 0, Qt::AlignLeft | Qt::AlignTop);
        auto* v = selectable(value, this);
        grid->addWidget(v, row, 1, Qt::AlignLeft | Qt::AlignTop);
        values_.push_back(v);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
}

QColor ProbeDetailsPopover::keyColor(const QPalette& palette) {
    // The usual secondary tone is too faint on the popover's plain window
    // background; a stronger share of the text colour keeps 4.5:1.
    QColor c = Theme::primary(palette);
    c.setAlphaF(Theme::appearance(palette) == Appearance::dark ? 0.7f : 0.62f);
    return c;
}

void ProbeDetailsPopover::paintEvent(QPaintEvent*) {
    // Under the name button's style sheet a palette given to the popover's
    // window stops there: the titles follow the window's own palette, which
    // is the one its background is painted in.
    const QPalette& shown = window()->palette();
    const QColor want = keyColor(shown);
    for (auto* key : keys_)
        if (key->effectiveColor() != want) key->setColor(want);
    const QColor text = Theme::primary(shown);
    for (auto* value : values_)
        if (value->palette().color(QPalette::WindowText) != text) {
            QPalette p = value->palette();
            p.setColor(QPalette::WindowText, text);
            p.setColor(QPalette::Text, text);
            value->setPalette(p);
        }
}

}  // namespace kestrava
