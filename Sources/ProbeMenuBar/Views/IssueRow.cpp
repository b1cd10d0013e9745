#include "ProbeMenuBar/Views/IssueRow.hpp"

#include "ProbeMenuBar/Views/CommandList.hpp"

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "ProbeMenuBar/Views/ProbeTint.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrava {

const char* IssueRow::symbolName(ProbeAppIssue::Severity severity) noexcept {
    switch (severity) {
    case ProbeAppIssue::Severity::problem: return "xmark.octagon.fill";
    case ProbeAppIssue::Severity::attention: return "exclamationmark.triangle.fill";
    case ProbeAppIssue::Severity::info: return "info.circle.fill";
    }
    return "info.circle.fill";
}

QColor IssueRow::color(ProbeAppIssue::Severity severity, const QPalette& palette) {
    switch (severity) {
    case ProbeAppIssue::Severity::problem: return ProbeTint::problem();
    case ProbeAppIssue::Severity::attention: return ProbeTint::attention();
    case ProbeAppIssue::Severity::info: break;
    }
    return Theme::systemBlue(palette);
}

IssueRow::IssueRow(const ProbeAppIssue& issue, Perform perform, QWidget* parent)
    : QWidget(parent), issue_(issue), perform_(std::move(perform)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    symbol_ = new SymbolView(symbolName(issue.severity), Typography::pointSize(TextStyle::body) + 3, this);
    symbol_->setColor(color(issue.severity, palette()));
    row->addWidget(symbol_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = new TextLabel(QString::fromStdString(issue.title), this);
    title_->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    title_->setMaxLines(0);
    message_ = new TextLabel(QString::fromStdString(issue.message), this);
    message_->setLabelFont(Typography::font(TextStyle::caption));
    message_->setTone(TextLabel::Tone::secondary);
    message_->setMaxLines(0);
    texts->addWidget(title_);
    texts->addWidget(message_);
    if (!issue.commands.empty()) {
        commands_ = new CommandList(this);
        commands_->setCommands(issue.commands);
        texts->addWidget(commands_);
    }
    if (issue.actionTitle && issue.action) {
        texts->addSpacing(2);
        // Shown verbatim: an "&" must not become a shortcut marker.
        button_ = new QPushButton(QString::fromStdString(*issue.actionTitle).replace('&', QStringLiteral("&&")), this);
        button_->setFont(Typography::font(TextStyle::callout));
        button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        ButtonStyle::apply(*button_, ButtonStyle::Kind::bordered);
        const ProbeAppIssue::Action action = *issue.action;
        QObject::connect(button_, &QPushButton::clicked, this, [this, action] {
            if (perform_) perform_(action);
        });
        texts->addWidget(button_, 0, Qt::AlignLeft);
    }
    row->addLayout(texts, 1);
    setAccessibleName(title_->text());
    setAccessibleDescription(message_->text());
}

void IssueRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && symbol_) symbol_->setColor(color(issue_.severity, palette()));
    QWidget::changeEvent(event);
}

void IssueRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(color(issue_.severity, palette()), 0.09));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

}  // namespace kestrava
