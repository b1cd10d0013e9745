#include "SpeedTest/Views/LAN/ServerSetupHelp.hpp"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SelectableText.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Views/LAN/Logic/ServerSetupText.hpp"
#include "SpeedTest/Views/Probe/StepNumber.hpp"

namespace kestrava {

namespace {

// A numbered step: its badge, then the text with what follows it below.
void addStep(QVBoxLayout* column, int number, const char* text, QWidget* extra, QWidget* parent) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new StepNumber(number, parent), 0, Qt::AlignTop);
    auto* body = new QVBoxLayout;
    body->setSpacing(4);
    auto* label = new TextLabel(QString::fromUtf8(text), parent);
    label->setLabelFont(Typography::font(TextStyle::callout));
    label->setMaxLines(0);
    body->addWidget(label);
    if (extra) body->addWidget(extra);
    row->addLayout(body, 1);
    column->addLayout(row);
}

QFont monospaced(TextStyle style) {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(static_cast<int>(Typography::pointSize(style)));
    return mono;
}

}  // namespace

QString ServerSetupHelp::downloadURL() {
    return QStringLiteral("https://") + QString::fromUtf8(ServerSetupText::downloadPage);
}

ServerSetupHelp::ServerSetupHelp(LinkOpener openLink, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* intro = new TextLabel(QString::fromUtf8(ServerSetupText::intro), this);
    intro->setLabelFont(Typography::font(TextStyle::callout));
    intro->setMaxLines(0);
    column->addWidget(intro);

    link_ = new QPushButton(QString::fromUtf8(ServerSetupText::downloadPage), this);
    link_->setFont(Typography::font(TextStyle::callout));
    link_->setCursor(Qt::PointingHandCursor);
    link_->setToolTip(downloadURL());
    ButtonStyle::apply(*link_, ButtonStyle::Kind::link);
    connect(link_, &QPushButton::clicked, this, [open = std::move(openLink)] {
        if (open)
            open(downloadURL());
        else
            QDesktopServices::openUrl(QUrl(downloadURL()));
    });
    auto* linkRow = new QWidget(this);
    auto* linkLayout = new QHBoxLayout(linkRow);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->addWidget(link_);
    linkLayout->addStretch(1);
    addStep(column, 1, ServerSetupText::steps[0], linkRow, this);

    auto* box = new SurfaceBox(SurfaceBox::Kind::inset, 10, this);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 8, 8, 8);
    boxRow->setSpacing(8);
    command_ = detail::SelectableText::make(QString::fromUtf8(ServerSetupText::dockerCommand),
                                            monospaced(TextStyle::callout), box);
    command_->setForegroundRole(QPalette::WindowText);
    command_->setWordWrap(true);
    QSizePolicy wrapping(QSizePolicy::Expanding, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    command_->setSizePolicy(wrapping);
    boxRow->addWidget(command_, 1, Qt::AlignTop);
    copy_ = new CopyButton(QString::fromUtf8(ServerSetupText::dockerCommand), box);
    copy_->setToolTip(QStringLiteral("Copiar"));
    copy_->setAccessibleName(QStringLiteral("Copiar o comando"));
    boxRow->addWidget(copy_, 0, Qt::AlignTop);
    addStep(column, 2, ServerSetupText::steps[1], box, this);

    addStep(column, 3, ServerSetupText::steps[2], nullptr, this);

    footnote_ = new TextLabel(QString::fromUtf8(ServerSetupText::footnoteLead) +
                                  QString::fromUtf8(ServerSetupText::imageSource) + QStringLiteral("."),
                              this);
    footnote_->setLabelFont(Typography::font(TextStyle::caption2));
    footnote_->setTone(TextLabel::Tone::tertiary);
    footnote_->setMaxLines(0);
    column->addWidget(footnote_);
}

}  // namespace kestrava
