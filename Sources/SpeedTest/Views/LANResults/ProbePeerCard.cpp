#include "SpeedTest/Views/LANResults/ProbePeerCard.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "DesignSystem/KeyValueRow.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Probe/Discovery/ProbeSystem.hpp"
#include "SpeedTest/Views/LANResults/ResultText.hpp"

namespace kestrava {

namespace {

using detail::ResultText;
using Kind = ProbePeerCard::Info::NetworkInterface::Kind;

std::string joined(const std::vector<std::string>& parts, const char* with) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i > 0 ? with : "") + parts[i];
    return out;
}

QWidget* nameAccessory(const ProbePeerCard::Info& probe) {
    auto* label = ResultText::label(ResultText::q(probe.displayName()), TextStyle::callout, TextLabel::Tone::secondary,
                                    false, nullptr);
    label->setToolTip(label->text());
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Keeps a value label's text cut with "…" at the width the row gives it, so a
// long name from the network never runs past the card's edge unmarked.
class ElideToWidth : public QObject {
public:
    ElideToWidth(QLabel* label, QString whole) : QObject(label), label_(label), whole_(std::move(whole)) {
        label->setText(whole_);
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                                 event->type() == QEvent::FontChange))
            update();
        return QObject::eventFilter(watched, event);
    }

private:
    void update() {
        // Until it is shown the label has no width of its own to cut to.
        if (!label_->isVisible()) return;
        const int room = label_->contentsRect().width();
        const QString shown = room > 0 ? QFontMetrics(label_->font()).elidedText(whole_, Qt::ElideRight, room) : whole_;
        if (shown != label_->text()) label_->setText(shown);
    }

    QLabel* label_;
    QString whole_;
};

}  // namespace

std::string ProbePeerCard::linkText(const Info::NetworkInterface& interface) {
    std::vector<std::string> parts;
    if (const auto bits = interface.linkBitsPerSecond()) parts.push_back(Fmt::linkSpeed(*bits));
    if (interface.kind == Kind::ethernet) parts.emplace_back("cabo");
    if (interface.kind == Kind::wifi) parts.emplace_back("Wi-Fi (taxa do rádio)");
    // "outra" alone read as a word missing its noun.
    if (interface.kind == Kind::other) parts.emplace_back("nem cabo nem Wi-Fi");
    if (parts.empty()) return "não informado";
    return joined(parts, " · ");
}

std::vector<ProbePeerCard::Row> ProbePeerCard::rows(const Info& p) {
    std::vector<Row> rows;
    rows.push_back({"Nome", p.displayName()});
    rows.push_back({"Sistema", p.os.value_or("—")});
    rows.push_back({"Kestrava Probe", p.version ? "versão " + *p.version : std::string("—")});
    std::vector<std::string> cpu;
    if (p.cpuModel) cpu.push_back(*p.cpuModel);
    if (p.cpuCount) cpu.push_back(std::to_string(*p.cpuCount) + " núcleos lógicos");
    if (!cpu.empty()) rows.push_back({"Processador", joined(cpu, " · ")});
    const auto facing = p.facingInterface();
    if (!facing) return rows;
    rows.push_back({"Placa", facing->adapter ? *facing->adapter : facing->name.value_or("—")});
    rows.push_back({"Link", linkText(*facing)});
    if (facing->ip)
        rows.push_back({"IP", *facing->ip + (facing->prefix ? "/" + std::to_string(*facing->prefix) : ""), true});
    if (facing->mac) rows.push_back({"MAC", *facing->mac, true});
    std::vector<std::string> others;
    for (const auto& i : p.interfaces) {
        if (i == *facing || i.up == false || !i.ip) continue;
        std::vector<std::string> entry;
        if (i.adapter)
            entry.push_back(*i.adapter);
        else if (i.name)
            entry.push_back(*i.name);
        entry.push_back(*i.ip);
        others.push_back(joined(entry, " "));
    }
    if (!others.empty()) rows.push_back({"Outras placas", joined(others, " · ")});
    return rows;
}

ProbePeerCard::ProbePeerCard(const Info& probe, QWidget* parent)
    : Card(QStringLiteral("PC do outro lado"), ProbeSystem::symbol(probe.os), 16, nameAccessory(probe), parent) {
    const auto stacked = ResultText::stack(this, 8);
    QWidget* box = stacked.first;
    QVBoxLayout* column = stacked.second;
    const auto all = rows(probe);
    const bool group = hasInterfaceGroup(probe);
    for (const auto& row : all) {
        if (group && row.key == "Placa") {
            auto* line = new QFrame(box);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setForegroundRole(QPalette::Mid);
            column->addWidget(line);
        }
        auto* view =
            new KeyValueRow(ResultText::q(row.key), ResultText::q(row.value), row.monospaced, row.monospaced, box);
        // A long value (names come from the network) is cut, whole in its tooltip.
        view->valueLabel()->setToolTip(ResultText::q(ResultText::shortened(row.value, 400)));
        view->valueLabel()->setMinimumWidth(1);
        new ElideToWidth(view->valueLabel(), ResultText::q(ResultText::shortened(row.value)));
        column->addWidget(view);
        rowViews_.push_back(view);
    }
    addContent(box);
}

}  // namespace kestrava
