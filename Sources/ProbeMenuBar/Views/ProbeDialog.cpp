#include "ProbeMenuBar/Views/ProbeDialog.hpp"

#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "ProbeMenuBar/Views/PanelButton.hpp"
#include "ProbeMenuBar/Views/ProbeAppIcon.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrava {

namespace {

TextLabel* line(const QString& text, TextStyle style, QFont::Weight weight, TextLabel::Tone tone, bool centred,
                QWidget* parent) {
    auto* label = new TextLabel(text, parent);
    label->setLabelFont(Typography::font(style, weight));
    label->setTone(tone);
    label->setMaxLines(0);
    if (centred) label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

ProbeDialog::ProbeDialog(const QString& windowTitle, const QString& role, QWidget* parent) : QDialog(parent) {
    setWindowTitle(windowTitle);
    setWindowRole(role);
    setModal(true);
}

void ProbeDialog::build(const QString& title, const QString& subtitle, const QString& detail, bool centred) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 20);
    stack->setSpacing(8);
    stack->setSizeConstraint(QLayout::SetFixedSize);
    auto* icon = new QLabel(this);
    icon->setPixmap(ProbeAppIcon::pixmap(64));
    icon->setFixedSize(64, 64);
    stack->addWidget(icon, 0, centred ? Qt::AlignHCenter : Qt::AlignLeft);
    stack->addSpacing(4);
    title_ = line(title, TextStyle::headline, QFont::DemiBold, TextLabel::Tone::primary, centred, this);
    title_->setFixedWidth(300);
    stack->addWidget(title_);
    if (!subtitle.isEmpty()) {
        auto* version = line(subtitle, TextStyle::caption, QFont::Normal, TextLabel::Tone::secondary, centred, this);
        version->setFixedWidth(300);
        stack->addWidget(version);
    }
    detail_ = line(detail, centred ? TextStyle::caption : TextStyle::callout, QFont::Normal, TextLabel::Tone::secondary,
                   centred, this);
    detail_->setFixedWidth(300);
    stack->addWidget(detail_);
    stack->addSpacing(8);
    ok_ = PanelButton::make(QStringLiteral("OK"), nullptr, PanelButton::Style::prominent, this);
    ok_->setMinimumWidth(80);
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    if (centred) buttons->addStretch(1);
    stack->addLayout(buttons);
    ok_->setFocus();
}

ProbeDialog* ProbeDialog::about(const QString& name, const QString& version, const QString& credits, QWidget* parent) {
    auto* dialog = new ProbeDialog(QStringLiteral("Sobre o ") + name, QStringLiteral("about"), parent);
    dialog->build(name, version, credits, true);
    return dialog;
}

ProbeDialog* ProbeDialog::alert(const QString& title, const QString& message, const QString& informative,
                                QWidget* parent) {
    auto* dialog = new ProbeDialog(title, QStringLiteral("alreadyRunning"), parent);
    dialog->build(message, {}, informative, false);
    return dialog;
}

}  // namespace kestrava
