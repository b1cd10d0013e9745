#include "SpeedTest/Views/Speed/MethodNote.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/SelectableText.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrava {

MethodNote::MethodNote(SpeedTestKind kind, bool probe, MethodText::Service service, QWidget* parent)
    : QWidget(parent), kind_(kind), probe_(probe), service_(std::move(service)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toggle_ = new QToolButton(this);
    toggle_->setText(QStringLiteral("Como medimos"));
    ButtonStyle::makeDisclosure(*toggle_);
    toggle_->setArrowType(Qt::NoArrow);
    column->addWidget(toggle_, 0, Qt::AlignLeft);
    text_ = detail::SelectableText::make(QString::fromStdString(MethodText::text(kind_, probe_, service_)),
                                         Typography::font(TextStyle::caption), this);
    text_->setWordWrap(true);
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    text_->setMinimumSize(1, 1);
    text_->setContentsMargins(0, 4, 0, 0);
    text_->setVisible(false);
    column->addWidget(text_);
    refreshIcon();
    connect(toggle_, &QToolButton::toggled, this, [this](bool on) { text_->setVisible(on); });
}

void MethodNote::refreshIcon() {
    // A plain label-like disclosure; the keyboard focus shows as a ring.
    const QString sheet = ButtonStyle::disclosureSheet(palette());
    if (toggle_->styleSheet() != sheet) toggle_->setStyleSheet(sheet);
    toggle_->setIcon(QIcon(SymbolIcon::pixmap("info.circle", Theme::secondary(palette()), 14, devicePixelRatioF())));
}

void MethodNote::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) refreshIcon();
    QWidget::changeEvent(event);
}

void MethodNote::setProbe(bool probe) {
    probe_ = probe;
    text_->setText(QString::fromStdString(MethodText::text(kind_, probe_, service_)));
}

bool MethodNote::isExpanded() const { return toggle_->isChecked(); }

void MethodNote::setExpanded(bool expanded) { toggle_->setChecked(expanded); }

}  // namespace kestrava
