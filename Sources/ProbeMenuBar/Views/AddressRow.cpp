#include "ProbeMenuBar/Views/AddressRow.hpp"

#include "DesignSystem/CopyButton.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"
#include "ProbeMenuBar/Views/PanelFonts.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <cmath>

namespace kestrava {
using detail::PanelFonts;

QString AddressRow::detailLine(const ProbeHostInfo::Interface& item) {
    QStringList parts{QString::fromStdString(item.bsdName)};
    if (item.linkMbps && *item.linkMbps > 0 && std::isfinite(*item.linkMbps)) {
        const double bits = std::round(*item.linkMbps * 1'000'000.0);
        if (bits >= 1 && bits < 1.8e19)
            parts << QString::fromStdString(Fmt::linkSpeed(static_cast<std::uint64_t>(bits)));
    }
    if (!item.up) parts << QStringLiteral("sem link");
    if (item.isPrimary) parts << QStringLiteral("principal");
    return parts.join(QStringLiteral(" · "));
}

QString AddressRow::addressText(const ProbeHostInfo::Interface& item, std::uint16_t port) {
    return QString::fromStdString(item.ip.description()) + QLatin1Char(':') + QString::number(port);
}

QString AddressRow::accessibleText(const ProbeHostInfo::Interface& item, std::uint16_t port) {
    return QString::fromStdString(item.displayName) + QStringLiteral(": ") +
           QString::fromStdString(item.ip.description()) + QStringLiteral(", porta ") + QString::number(port);
}

AddressRow::AddressRow(const ProbeHostInfo::Interface& item, std::uint16_t port, QWidget* parent)
    : QWidget(parent), item_(item), port_(port) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    symbol_ = new SymbolView(std::string(InterfaceKinds::systemImage(item.detailedKind)), 14, this);
    symbol_->setFixedWidth(18);
    if (item.up)
        symbol_->setColor(Theme::accent(palette()));
    else
        symbol_->setTone(TextLabel::Tone::secondary);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    name_ = new TextLabel(QString::fromStdString(item.displayName), this);
    name_->setLabelFont(Typography::font(TextStyle::callout));
    detail_ = new TextLabel(detailLine(item), this);
    detail_->setLabelFont(Typography::font(TextStyle::caption));
    detail_->setTone(TextLabel::Tone::secondary);
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name_);
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    address_ = new QLabel(this);
    address_->setTextFormat(Qt::RichText);
    address_->setFont(PanelFonts::monospaced(TextStyle::callout));
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    address_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    paintAddress();
    row->addWidget(address_, 0, Qt::AlignVCenter);

    copy_ = new CopyButton(QString::fromStdString(item.ip.description()), this);
    copy_->setToolTip(QStringLiteral("Copiar o IP para digitar no Kestrava"));
    row->addWidget(copy_, 0, Qt::AlignVCenter);

    setAccessibleName(accessibleText(item, port));
}

void AddressRow::paintAddress() {
    // Our own dotted address and port number, so colouring them as rich text is safe.
    const QString primary = Theme::primary(palette()).name(QColor::HexArgb);
    const QString secondary = Theme::secondary(palette()).name(QColor::HexArgb);
    address_->setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">:%4</span>")
                          .arg(primary, QString::fromStdString(item_.ip.description()).toHtmlEscaped(), secondary,
                               QString::number(port_)));
}

void AddressRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && address_) {
        paintAddress();
        if (item_.up) symbol_->setColor(Theme::accent(palette()));
    }
    QWidget::changeEvent(event);
}

}  // namespace kestrava
