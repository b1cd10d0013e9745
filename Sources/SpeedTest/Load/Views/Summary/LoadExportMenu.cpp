#include "SpeedTest/Load/Views/Summary/LoadExportMenu.hpp"

#include <QEvent>

#include <QMenu>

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
    connect(this, &QToolButton::clicked, this, [this, menu] { menu->popup(mapToGlobal(rect().bottomLeft())); });
    menu_ = menu;
}

}  // namespace kestrava
