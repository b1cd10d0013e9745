#include "SpeedTest/Views/Target/TestOptionsButton.hpp"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Probe/ControlSymbol.hpp"
#include "SpeedTest/Views/Probe/Popover.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"
#include "SpeedTest/Views/Target/TestOptionsPanel.hpp"

namespace kestrava {

TestOptionsButton::TestOptionsButton(LANSpeedModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    summary_ = new TextLabel({}, this);
    summary_->setLabelFont(Typography::font(TextStyle::caption));
    summary_->setTone(TextLabel::Tone::secondary);
    summary_->setMaxLines(1);
    row->addWidget(summary_);
    button_ = new QPushButton(QStringLiteral("Opções"), this);
    paintIcon();
    button_->setToolTip(QStringLiteral("Duração, conexões e teste UDP"));
    ButtonStyle::apply(*button_, ButtonStyle::Kind::bordered);
    row->addWidget(button_);
    connect(button_, &QPushButton::clicked, this, [this] { toggleOptions(); });
    watch_ = TestOptionsPanel::watchOptions(model_, [this] { refresh(); });
    refresh();
}

TestOptionsButton::~TestOptionsButton() = default;

void TestOptionsButton::toggleOptions() {
    if (popover_ && popover_->isVisible()) {
        popover_->close();
        return;
    }
    if (!popover_) {
        // The look of the window it hangs from, light or dark, comes with present().
        popover_ = new Popover(button_);
        auto* layout = new QVBoxLayout(popover_);
        layout->setContentsMargins(0, 0, 0, 0);
        panel_ = new TestOptionsPanel(model_, popover_);
        layout->addWidget(panel_);
        ReadingOrder::apply(*popover_);
        connect(popover_, &Popover::closed, this, [this] { button_->setFocus(Qt::PopupFocusReason); });
    }
    popover_->present();
    panel_->duration()->setFocus(Qt::PopupFocusReason);
}

// Tinted for the window's look, again when it turns light or dark; faint while locked.
void TestOptionsButton::paintIcon() {
    button_->setIcon(ControlSymbol::icon("gearshape", Theme::secondary(palette()), palette(), 14, devicePixelRatioF()));
}

void TestOptionsButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintIcon();
}

void TestOptionsButton::refresh() {
    // An OpenSpeedTest server is measured over TCP only.
    auto text =
        TestOptionsSummary::text(TestOptionsPanel::values(model_), model_.targetMode() != LANTargetMode::openSpeedTest);
    summary_->setText(QString::fromStdString(text.value_or("")));
    summary_->setVisible(text.has_value());
    button_->setEnabled(!model_.isRunning());
    if (model_.isRunning() && popover_ && popover_->isVisible()) popover_->close();
}

}  // namespace kestrava
