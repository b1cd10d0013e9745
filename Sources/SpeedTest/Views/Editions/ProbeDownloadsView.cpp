#include "SpeedTest/Views/Editions/ProbeDownloadsView.hpp"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLocale>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Card.hpp"
#include "DesignSystem/QualityBadge.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/ToggleSwitch.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Probe/UpdateCenter/ProbeUpdateCenter.hpp"
#include "SpeedTest/Views/Editions/Logic/ProbeRowState.hpp"
#include "SpeedTest/Views/Probe/ProbeSearchRounds.hpp"
#include "SpeedTest/Views/Probe/ProbeTagWithUpdate.hpp"

namespace kestrava {

namespace {

TextLabel* text(const std::string& value, TextStyle style, QWidget* parent,
                TextLabel::Tone tone = TextLabel::Tone::primary) {
    auto* label = new TextLabel(QString::fromStdString(value), parent);
    label->setLabelFont(Typography::font(style));
    label->setTone(tone);
    return label;
}

}  // namespace

ProbeDownloadsView::ProbeDownloadsView(LANSpeedModel& lan, ProbeUpdateCenter& updates, NetworkSelection& selection,
                                       Sizes sizes, OnExport onExport, Pause pause, QWidget* parent)
    : PageScaffold(Feature::probeDownloads, std::nullopt, std::nullopt, parent),
      lan_(lan),
      updates_(updates),
      selection_(selection),
      sizes_(std::move(sizes)),
      onExport_(std::move(onExport)),
      pause_(std::move(pause)) {
    auto* accessory = new QWidget;
    auto* switchRow = new QHBoxLayout(accessory);
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->setSpacing(6);
    switchRow->addWidget(text("Atualizar sozinho", TextStyle::callout, accessory), 0, Qt::AlignVCenter);
    switch_ = new ToggleSwitch(QStringLiteral("Atualizar sozinho"), accessory);
    switchRow->addWidget(switch_, 0, Qt::AlignVCenter);
    // The switch only asks; it shows what the centre then reads back.
    QObject::connect(switch_, &QAbstractButton::clicked, accessory, [this](bool on) {
        updates_.setAutoUpdate(on);
        refreshSwitch();
    });

    network_ = new Card(QStringLiteral("Probes nesta rede"), std::string("desktopcomputer"), 16, accessory);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    empty_ = text("", TextStyle::callout, content, TextLabel::Tone::secondary);
    empty_->setMaxLines(0);
    column->addWidget(empty_);
    rowsBox_ = new QWidget(content);
    rowsGrid_ = new QGridLayout(rowsBox_);
    rowsGrid_->setContentsMargins(0, 0, 0, 0);
    rowsGrid_->setHorizontalSpacing(12);
    rowsGrid_->setVerticalSpacing(lineGap);
    // The detail gives way first; the name, version, badge and button keep their width.
    rowsGrid_->setColumnStretch(detailColumn, 1);
    rowsBox_->installEventFilter(this);
    column->addWidget(rowsBox_);
    note_ =
        text(ProbeRowState::note(updates_.latestVersion()), TextStyle::caption, content, TextLabel::Tone::secondary);
    note_->setMaxLines(0);
    column->addWidget(note_);
    network_->addContent(content);
    addContent(network_);

    grid_ = new QWidget;
    cells_ = new QGridLayout(grid_);
    cells_->setContentsMargins(0, 0, 0, 0);
    cells_->setHorizontalSpacing(16);
    cells_->setVerticalSpacing(16);
    for (const auto value : ProbePackage::allCases) {
        const auto size = sizes_.find(value);
        if (size == sizes_.end()) continue;
        cards_.push_back(packageCard(value, size->second));
    }
    placeCards(2);
    grid_->setVisible(!cards_.empty());
    addContent(grid_);
    // A page taller than its content keeps the room below it, not above the header.
    contentLayout()->addStretch(1);

    for (auto p : {LANSpeedModel::Property::probes, LANSpeedModel::Property::hasDiscovered})
        lanTokens_.emplace_back(static_cast<int>(p), lan_.observe(p, [this] {
            rebuildRows();
            refreshEmpty();
        }));
    updatesToken_ = updates_.observe([this] { refreshRowStates(); });

    // A search at once, then one after every pause; none while a speed test
    // runs. The first one of a model that never searched shows its progress.
    rounds_ = std::make_unique<ProbeSearchRounds>(
        lan_, ProbeSearchRounds::Steps{
                  .busy = [this](bool) { return lan_.isRunning(); },
                  .pause = [this] { return pause_ ? pause_() : std::chrono::milliseconds(lan_.nextRefreshInterval()); },
                  .context = [this] { return selection_.context(); },
                  .searching = [this] { ++searches_; }});
    task_ = new ScreenTask(*this, [this](const ScreenTask::Run& run) { rounds_->round(true, run); });
    auto follow = [this] {
        const auto context = selection_.context();
        task_->setKey(context ? std::optional<std::string>(context->interfaceName) : std::nullopt);
    };
    selectedToken_ = selection_.observeSelectedName(follow);
    interfacesToken_ = selection_.monitor().observeInterfaces(follow);
    follow();
    refreshSwitch();
    rebuildRows();
    refreshEmpty();
}

ProbeDownloadsView::~ProbeDownloadsView() {
    for (auto [p, token] : lanTokens_) lan_.removeObserver(static_cast<LANSpeedModel::Property>(p), token);
    updates_.removeObserver(updatesToken_);
    selection_.removeObserver(selectedToken_);
    selection_.monitor().removeObserver(interfacesToken_);
}

const ProbeDownloadsView::Row* ProbeDownloadsView::row(IPv4Address address) const {
    for (const auto& r : rows_)
        if (r.probe.address == address) return &r;
    return nullptr;
}

void ProbeDownloadsView::changeEvent(QEvent* event) {
    PageScaffold::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintSaveIcons();
}

// The symbols in the text colour of the palette in force now, not the one
// the page was built under.
void ProbeDownloadsView::paintSaveIcons() {
    const QColor ink = Theme::primary(palette());
    for (auto& [package, button] : saveButtons_)
        button->setIcon(QIcon(SymbolIcon::pixmap("square.and.arrow.down", ink, 16, devicePixelRatioF())));
}

QString ProbeDownloadsView::sizeText(std::int64_t bytes) {
    // In the app's Portuguese whatever the system's language: "12,3 MB".
    static const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    return portuguese.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void ProbeDownloadsView::refreshSwitch() {
    const QSignalBlocker quiet(switch_);
    switch_->setChecked(updates_.autoUpdate());
}

void ProbeDownloadsView::refreshEmpty() {
    empty_->setVisible(lan_.probes().empty());
    empty_->setText(lan_.hasDiscovered() ? QStringLiteral("Nenhum Kestrava Probe encontrado nesta rede agora.")
                                         : QStringLiteral("Procurando…"));
}

ProbeDownloadsView::Row ProbeDownloadsView::makeRow(const DiscoveredProbe& probe) {
    Row r;
    r.probe = probe;
    r.name = new TextLabel(QString::fromStdString(probe.displayName()), rowsBox_);
    r.name->setLabelFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    r.detail = text(ProbeRowState::detailLine(probe), TextStyle::callout, rowsBox_, TextLabel::Tone::secondary);
    r.detail->setToolTip(r.detail->text());
    r.detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const auto latest = updates_.latestVersion();
    const auto state = ProbeRowState::of(probe, latest, updates_.status(probe));
    r.version = text(state.versionText, TextStyle::callout, rowsBox_);
    r.version->setTabularDigits(true);
    auto upToDate = [probe, latest](QWidget* parent) -> QWidget* {
        if (!ProbeRowState::of(probe, latest, std::nullopt).showsUpToDate) return nullptr;
        return new QualityBadge(Quality::excellent, QStringLiteral("em dia"), parent);
    };
    r.tag = new ProbeTagWithUpdate(probe, upToDate, &updates_, rowsBox_);
    r.updateButton = new QPushButton(QStringLiteral("Atualizar agora"), rowsBox_);
    ButtonStyle::apply(*r.updateButton, ButtonStyle::Kind::bordered);
    r.updateButton->setVisible(state.canUpdateNow);
    QObject::connect(r.updateButton, &QPushButton::clicked, rowsBox_, [this, address = probe.address] {
        const Row* current = row(address);
        if (!current) return;
        // The push runs in the centre's own work; the button goes with its status.
        updates_.updateNow(current->probe, selection_.context());
        refreshRowStates();
    });
    return r;
}

std::vector<QWidget*> ProbeDownloadsView::widgetsOf(const Row& row) {
    return {row.name, row.detail, row.version, row.tag, row.updateButton};
}

// Rows follow the model's list in its order; a probe whose announcement did
// not change keeps its row (and the focus inside it).
void ProbeDownloadsView::rebuildRows() {
    std::vector<Row> next;
    for (const auto& probe : lan_.probes()) {
        auto kept = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name && r.probe == probe; });
        if (kept != rows_.end()) {
            next.push_back(*kept);
            kept->name = nullptr;
        } else {
            next.push_back(makeRow(probe));
        }
    }
    for (auto& gone : rows_)
        if (gone.name)
            for (QWidget* w : widgetsOf(gone)) {
                rowsGrid_->removeWidget(w);
                w->hide();
                w->deleteLater();
            }
    rows_ = std::move(next);
    rowsBox_->setVisible(!rows_.empty());
    refreshRowStates();
    placeRows(true);
}

// Whether every probe's detail is whole between its name and the shared
// columns of versions, badges and buttons at this width.
bool ProbeDownloadsView::detailsFitBeside(int width) const {
    int widest[columnCount] = {};
    for (const auto& r : rows_) {
        const std::pair<int, QWidget*> cells[] = {{0, r.name}, {2, r.version}, {3, r.tag}, {4, r.updateButton}};
        for (const auto& [column, w] : cells)
            if (!w->isHidden()) widest[column] = std::max(widest[column], w->sizeHint().width());
    }
    int room = width;
    for (int c = 0; c < columnCount; ++c)
        if (c != detailColumn && widest[c] > 0) room -= widest[c] + rowsGrid_->horizontalSpacing();
    return std::all_of(rows_.begin(), rows_.end(),
                       [room](const Row& r) { return r.detail->sizeHint().width() <= room; });
}

// One line per probe, its versions, badges and buttons each in one column;
// where a detail would be cut, every detail reads on a line of its own
// under its probe's name instead.
void ProbeDownloadsView::placeRows(bool always) {
    const bool stacked = !rows_.empty() && !detailsFitBeside(rowsBox_->width());
    if (!always && stacked == detailsBelow_) return;
    detailsBelow_ = stacked;
    while (QLayoutItem* item = rowsGrid_->takeAt(0)) delete item;
    int line = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        // Rows 8 points apart: two line gaps around a spacer.
        if (i > 0) rowsGrid_->addItem(new QSpacerItem(0, rowGap - 2 * lineGap), line++, 0);
        rowsGrid_->addWidget(r.name, line, 0, Qt::AlignVCenter);
        rowsGrid_->addWidget(r.version, line, 2, Qt::AlignLeft | Qt::AlignVCenter);
        rowsGrid_->addWidget(r.tag, line, 3, Qt::AlignLeft | Qt::AlignVCenter);
        rowsGrid_->addWidget(r.updateButton, line, 4, Qt::AlignRight | Qt::AlignVCenter);
        if (stacked)
            rowsGrid_->addWidget(r.detail, ++line, 0, 1, columnCount, Qt::AlignVCenter);
        else
            rowsGrid_->addWidget(r.detail, line, detailColumn, Qt::AlignVCenter);
        ++line;
    }
}

bool ProbeDownloadsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rowsBox_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        placeRows(false);
    return PageScaffold::eventFilter(watched, event);
}

void ProbeDownloadsView::refreshRowStates() {
    const auto latest = updates_.latestVersion();
    for (auto& r : rows_) {
        const auto state = ProbeRowState::of(r.probe, latest, updates_.status(r.probe));
        r.version->setText(QString::fromStdString(state.versionText));
        r.updateButton->setVisible(state.canUpdateNow);
    }
}

int ProbeDownloadsView::columns() const { return columns_; }

// Two columns; one where two would cut the cards' titles.
void ProbeDownloadsView::placeCards(int columns) {
    if (columns == columns_) return;
    columns_ = columns;
    for (auto* card : cards_) cells_->removeWidget(card);
    for (int c = 0; c < 2; ++c) cells_->setColumnStretch(c, c < columns ? 1 : 0);
    for (std::size_t i = 0; i < cards_.size(); ++i)
        cells_->addWidget(cards_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns, Qt::AlignTop);
}

void ProbeDownloadsView::resizeEvent(QResizeEvent* event) {
    PageScaffold::resizeEvent(event);
    placeCards(viewport()->width() >= twoColumnWidth ? 2 : 1);
}

QWidget* ProbeDownloadsView::packageCard(ProbePackage package, std::int64_t size) {
    auto* sizeLabel = new TextLabel(sizeText(size));
    sizeLabel->setLabelFont(Typography::font(TextStyle::caption));
    sizeLabel->setTone(TextLabel::Tone::secondary);
    auto* card = new Card(QString::fromStdString(package.title()), package.systemImage(), 16, sizeLabel);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* summary = text(package.summary(), TextStyle::callout, content, TextLabel::Tone::secondary);
    summary->setMaxLines(0);
    column->addWidget(summary);
    auto* hint = text(package.setupHint(), TextStyle::callout, content);
    hint->setMaxLines(0);
    column->addWidget(hint);
    auto* save = new QPushButton(QStringLiteral("Salvar…"), content);
    ButtonStyle::apply(*save, ButtonStyle::Kind::bordered);
    save->setAccessibleName(QString::fromStdString("Salvar " + package.title()));
    QObject::connect(save, &QPushButton::clicked, content, [this, package] {
        if (onExport_) onExport_(package);
    });
    column->addWidget(save, 0, Qt::AlignLeft);
    card->addContent(content);
    saveButtons_.emplace_back(package, save);
    paintSaveIcons();
    return card;
}

}  // namespace kestrava
