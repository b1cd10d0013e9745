#include "SpeedTest/Load/Views/Summary/LoadExportMenu.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <cmath>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Load/Views/Summary/LoadExportSaver.hpp"

namespace kestrava {

// The symbol in the accent of the appearance shown, again when it changes.
void LoadExportMenu::paintIcon() {
    setIcon(QIcon(SymbolIcon::pixmap("square.and.arrow.up", Theme::accent(palette()), 14, devicePixelRatioF())));
}

void LoadExportMenu::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintIcon();
}

LoadExportMenu::LoadExportMenu(LoadRunSummary summary, SaveDialog& saveDialog, QWidget* parent)
    : QToolButton(parent), summary_(std::move(summary)), saveDialog_(saveDialog) {
    setText(QStringLiteral("Exportar"));
    paintIcon();
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Salvar a linha do tempo (para planilha) ou o resultado completo"));
    auto* menu = new QMenu(this);
    csv_ = menu->addAction(QStringLiteral("Linha do tempo (CSV)…"));
    json_ = menu->addAction(QStringLiteral("Resultado completo (JSON)…"));
    const auto run = [this](LoadExportSaver::Format format) {
        LoadExportSaver::save(saveDialog_, this, summary_, format, [this](std::optional<std::string> error) {
            if (outcome_) outcome_(std::move(error));
        });
    };
    connect(csv_, &QAction::triggered, this, [run] { run(LoadExportSaver::Format::csv); });
    connect(json_, &QAction::triggered, this, [run] { run(LoadExportSaver::Format::json); });
    // Opened by hand rather than as the button's own menu, which would add an arrow.
    // Under the button, its right edge on the button's when it would spill
    // past the window's (the button ends the card's header).
    connect(this, &QToolButton::clicked, this, [this, menu] {
        QPoint at = mapToGlobal(rect().bottomLeft());
        const int windowRight = window()->mapToGlobal(window()->rect().topRight()).x();
        if (at.x() + menu->sizeHint().width() - 1 > windowRight)
            at.setX(mapToGlobal(rect().bottomRight()).x() - menu->sizeHint().width() + 1);
        menu->popup(at);
    });
    menu_ = menu;
}

QSize LoadExportMenu::sizeHint() const {
    const QFontMetricsF m(font());
    const double w = padding + symbolSize + gap + m.horizontalAdvance(text()) + padding;
    const double h = std::max(26.0, m.height() + 10);
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

// It keeps its natural size: it neither stretches nor cuts its text.
QSize LoadExportMenu::minimumSizeHint() const { return sizeHint(); }

void LoadExportMenu::paintEvent(QPaintEvent*) {
    const QPalette& pal = palette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = DS::Radius::small;
    // No border at rest; a faint fill under the pointer and while pressed.
    if (isEnabled() && (isDown() || underMouse())) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::primary(pal), isDown() ? 0.16 : 0.08));
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    if (hasFocus()) ButtonStyle::paintFocusRing(p, QRectF(rect()), radius, pal);
    const double mid = height() / 2.0;
    const QRectF symbol(padding, mid - symbolSize / 2.0, symbolSize, symbolSize);
    icon().paint(&p, symbol.toAlignedRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    const double x = symbol.right() + gap;
    p.setFont(font());
    p.setPen(isEnabled() ? Theme::primary(pal) : Theme::disabledText(pal));
    p.drawText(QRectF(x, 0, std::max(0.0, width() - x - padding), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace kestrava
