#include "DesignSystem/SymbolIcon.hpp"

#include "DesignSystem/Logic/SymbolCatalog.hpp"
#include "DesignSystem/Typography.hpp"

#include <QPainter>
#include <QPainterPath>
#include <mutex>
#include <set>
#include <string>

namespace kestrava {
namespace {

void warnOnce(std::string_view name) {
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard guard(lock);
    if (reported.insert(std::string(name)).second)
        qWarning("Símbolo sem ícone no catálogo: %.*s", static_cast<int>(name.size()), name.data());
}

QString textOf(char32_t codepoint) { return QString::fromUcs4(&codepoint, 1); }

}  // namespace

bool SymbolIcon::isKnown(std::string_view name) noexcept { return SymbolCatalog::lookup(name).has_value(); }

QString SymbolIcon::glyph(std::string_view name) {
    auto entry = SymbolCatalog::lookup(name);
    return entry ? textOf(entry->codepoint) : QString();
}

void SymbolIcon::paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color, double size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QRectF box(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    auto entry = SymbolCatalog::lookup(name);
    if (entry && Typography::symbolFontLoaded()) {
        painter.setFont(Typography::symbol(size));
        painter.setPen(color);
        painter.drawText(box, Qt::AlignCenter, textOf(entry->codepoint));
    } else {
        if (!entry) warnOnce(name);
        // Placeholder: a dashed frame with a question mark.
        QPen pen(color, std::max(1.0, size / 12), Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(size * 0.1, size * 0.1, -size * 0.1, -size * 0.1), size * 0.12,
                                size * 0.12);
        QFont f = Typography::system(size * 0.6, QFont::Bold);
        painter.setFont(f);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    }
    painter.restore();
}

QPixmap SymbolIcon::pixmap(std::string_view name, const QColor& color, double size, double dpr) {
    int edge = static_cast<int>(std::ceil(size * dpr));
    QPixmap pm(edge, edge);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, QRectF(0, 0, size, size), name, color, size);
    return pm;
}

QPixmap SymbolIcon::tinted(const QPixmap& symbol, const QColor& color) {
    QPixmap out(symbol.size());
    out.setDevicePixelRatio(symbol.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, symbol);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

}  // namespace kestrava
