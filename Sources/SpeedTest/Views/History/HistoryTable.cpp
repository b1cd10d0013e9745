#include "SpeedTest/Views/History/HistoryTable.hpp"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Theme.hpp"
#include "SpeedTest/Views/History/HistoryCellDelegate.hpp"
#include "SpeedTest/Views/History/HistoryTableFrame.hpp"
#include "SpeedTest/Views/History/HistoryTableHeader.hpp"

namespace kestrava {

namespace {

using Column = HistorySort::Column;

// How far the bars keep from the rounded corners, so that they stay inside them.
constexpr int cornerRoom = 10;
// A target wider than this is cut (its tooltip has it whole) when the columns scroll sideways.
constexpr int targetWidthLimit = 240;

constexpr Column wideOrder[HistorySort::columnCount] = {
    Column::date,   Column::kind, Column::interface, Column::target,      Column::download,
    Column::upload, Column::ping, Column::jitter,    Column::bufferbloat, Column::loss};
// Where the columns do not fit: the figures before the words.
constexpr Column figuresOrder[HistorySort::columnCount] = {
    Column::date,        Column::download, Column::upload, Column::ping,      Column::jitter,
    Column::bufferbloat, Column::loss,     Column::kind,   Column::interface, Column::target};

// A scroll bar drawn as its thumb alone over whatever lies under it: inside
// the table's card it shows the card's fill instead of a strip of the page.
class ThumbOnlyScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent*) override {
        if (maximum() <= minimum()) return;
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRectF thumb =
            QRectF(style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this))
                .adjusted(2, 2, -2, -2);
        if (!thumb.isValid()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::primary(palette()), underMouse() || isSliderDown() ? 0.45 : 0.3));
        const double radius = std::min(thumb.width(), thumb.height()) / 2;
        p.drawRoundedRect(thumb, radius, radius);
    }
};

// Over the vertical bar beside the column titles: their fill and hairline
// run on to the card's edge, and the bar starts below them.
class TitlesCap : public QWidget {
public:
    TitlesCap() { setFixedHeight(HistoryTableHeader::height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), DS::cardFill(palette()));
        p.setPen(QPen(Theme::separator(palette()), 1));
        p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
};

QWidget* gap(int width, int height) {
    auto* spacer = new QWidget;
    if (width > 0) spacer->setFixedWidth(width);
    if (height > 0) spacer->setFixedHeight(height);
    return spacer;
}

}  // namespace

HistoryTable::HistoryTable(QWidget* parent) : QTableView(parent) {
    // The card's fill under the bars, from the palette in force when painted.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setVerticalScrollBar(new ThumbOnlyScrollBar(Qt::Vertical, this));
    setHorizontalScrollBar(new ThumbOnlyScrollBar(Qt::Horizontal, this));
    addScrollBarWidget(new TitlesCap, Qt::AlignTop);
    addScrollBarWidget(gap(0, cornerRoom), Qt::AlignBottom);
    addScrollBarWidget(gap(cornerRoom, 0), Qt::AlignLeft);
    addScrollBarWidget(gap(cornerRoom, 0), Qt::AlignRight);
    setCornerWidget(new QWidget);
    setHorizontalHeader(new HistoryTableHeader(this));
    setModel(&model_);
    setItemDelegate(new HistoryCellDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Sideways a whole column at a time, so that the view starts at a column's edge.
    setHorizontalScrollMode(ScrollPerItem);
    setVerticalScrollMode(ScrollPerPixel);
    // Tab leaves the table for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    setTextElideMode(Qt::ElideRight);
    // As tall as `fitHeight` asks, no more and no less.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    auto* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(55);
    // The sideways bar comes and goes with the columns' widths.
    connect(header, &QHeaderView::sectionResized, this, [this] { fitHeight(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillView(); });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { emit sortClicked(static_cast<HistorySort::Column>(section)); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!restoring_) emit selectionIdsChanged();
    });
    frame_ = new HistoryTableFrame(this);
    fitColumns();
    placeColumns();
    fitHeight();
}

void HistoryTable::setRoom(int height) {
    if (height == room_) return;
    room_ = height;
    fitHeight();
}

int HistoryTable::neededWidth(HistorySort::Column column) const { return needed_[static_cast<int>(column)]; }

void HistoryTable::fitHeight() {
    // Whole rows: every row where the room allows, else as many as fit, and
    // the horizontal bar below them when the columns overflow.
    const int rows = std::max(model_.rowCount(), 1);
    const int fitting = std::max(minimumRows, (room_ - HistoryTableHeader::height) / rowHeight);
    const int shown = std::min(rows, fitting);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int columnsRoom = width() - (rows > shown ? bar : 0);
    int height = HistoryTableHeader::height + shown * rowHeight;
    if (horizontalHeader()->length() > columnsRoom) height += horizontalScrollBar()->sizeHint().height();
    if (height == wantedHeight_) return;
    // Asked of the page's layout, not set at once: the table grows in the
    // same pass that moves what lies below it, so it never covers that.
    wantedHeight_ = height;
    updateGeometry();
}

QSize HistoryTable::sizeHint() const { return {QTableView::sizeHint().width(), wantedHeight_}; }

QSize HistoryTable::minimumSizeHint() const { return {QTableView::minimumSizeHint().width(), wantedHeight_}; }

void HistoryTable::fitColumns() {
    // Each column as wide as its title and its widest cell need, so that
    // numbers are never cut; a sample of rows is enough for the width.
    auto* header = horizontalHeader();
    const int sample = std::min(model_.rowCount(), 100);
    for (int c = 0; c < HistorySort::columnCount; ++c) {
        int width = std::max(HistoryTableModel::minimumWidths[c], header->sectionSizeHint(c));
        for (int row = 0; row < sample; ++row) {
            const QModelIndex index = model_.index(row, c);
            const QVariant font = index.data(Qt::FontRole);
            width = std::max(width, HistoryCellDelegate::contentWidth(
                                        index, font.canConvert<QFont>() ? font.value<QFont>() : this->font()));
        }
        if (c == static_cast<int>(Column::target))
            width = std::clamp(width, HistoryTableModel::minimumWidths[c], targetWidthLimit);
        needed_[c] = width;
    }
}

// Where every column fits beside the target's least width, they stand in
// their own order and the target takes what is left; otherwise the figures
// come first and the table scrolls sideways.
void HistoryTable::placeColumns() {
    auto* header = horizontalHeader();
    const int target = static_cast<int>(Column::target);
    int others = 0;
    for (int c = 0; c < HistorySort::columnCount; ++c)
        if (c != target) others += needed_[c];
    // As if the vertical bar were shown, so that it never tips the choice.
    const int room = width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const bool narrow = room < others + HistoryTableModel::minimumWidths[target];
    const auto& order = narrow ? figuresOrder : wideOrder;
    for (int i = 0; i < HistorySort::columnCount; ++i) {
        const int logical = static_cast<int>(order[i]);
        if (header->visualIndex(logical) != i) header->moveSection(header->visualIndex(logical), i);
    }
    figuresFirst_ = narrow;
    // Narrow, the widths are the table's: a column dragged wider would be cut at the edge.
    for (int c = 0; c < HistorySort::columnCount; ++c)
        if (c != target) header->setSectionResizeMode(c, narrow ? QHeaderView::Fixed : QHeaderView::Interactive);
    header->setSectionResizeMode(target, narrow ? QHeaderView::Fixed : QHeaderView::Stretch);
    for (int c = 0; c < HistorySort::columnCount; ++c)
        if (narrow || c != target) header->resizeSection(c, needed_[c]);
    fillView();
}

int HistoryTable::lastLead() const {
    const auto* header = horizontalHeader();
    const int room = viewport()->width();
    int used = 0;
    int lead = header->count();
    while (lead > 0 && used + needed_[header->logicalIndex(lead - 1)] <= room) {
        --lead;
        used += needed_[header->logicalIndex(lead)];
    }
    return std::min(lead, header->count() - 1);
}

// Narrow: the columns that fit whole from the one leading the view share
// what room is left, so the view ends at a column's edge; the others keep
// the width they need.
void HistoryTable::fillView() {
    if (!figuresFirst_ || filling_) return;
    filling_ = true;
    auto* header = horizontalHeader();
    const int count = header->count();
    const int room = viewport()->width();
    const int lead = std::clamp(horizontalScrollBar()->value(), 0, count - 1);
    int used = 0;
    int last = lead;
    for (int v = lead; v < count; ++v) {
        const int width = needed_[header->logicalIndex(v)];
        if (v > lead && used + width > room) break;
        used += width;
        last = v;
    }
    const int shown = last - lead + 1;
    const int spare = std::max(0, room - used);
    for (int v = 0; v < count; ++v) {
        const int logical = header->logicalIndex(v);
        int width = needed_[logical];
        if (v >= lead && v <= last) width += spare / shown + (v - lead < spare % shown ? 1 : 0);
        if (header->sectionSize(logical) != width) header->resizeSection(logical, width);
    }
    // The widths before the lead may have changed under the scroll.
    header->setOffsetToSectionPosition(lead);
    viewport()->update();
    filling_ = false;
}

void HistoryTable::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    placeColumns();
    fitHeight();
}

void HistoryTable::updateGeometries() {
    QTableView::updateGeometries();
    if (figuresFirst_) {
        // Qt counts the last columns with the widths the view gave them; the
        // reach is the same whichever columns are widened now.
        const int lead = lastLead();
        horizontalScrollBar()->setPageStep(horizontalHeader()->count() - lead);
        horizontalScrollBar()->setRange(0, lead);
        fillView();
    }
    // The card's corners and border lie over the bars too.
    if (frame_) frame_->raise();
}

void HistoryTable::setRows(std::vector<SpeedTestResult> rows, const std::unordered_set<Uuid>& selection) {
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    restoring_ = true;
    model_.setRows(std::move(rows));
    QItemSelection kept;
    for (int row = 0; row < model_.rowCount(); ++row)
        if (selection.contains(model_.rows()[static_cast<std::size_t>(row)].id()))
            kept.select(model_.index(row, 0), model_.index(row, HistorySort::columnCount - 1));
    selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
    restoring_ = false;
    fitColumns();
    placeColumns();
    fitHeight();
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

std::unordered_set<Uuid> HistoryTable::selectedIds() const {
    std::unordered_set<Uuid> ids;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        ids.insert(model_.rows()[static_cast<std::size_t>(index.row())].id());
    return ids;
}

void HistoryTable::showSortIndicator(const HistorySort::Key& key) {
    horizontalHeader()->setSortIndicator(static_cast<int>(key.column),
                                         key.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::unordered_set<Uuid> HistoryTable::idsForMenuAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return {};
    const Uuid id = model_.rows()[static_cast<std::size_t>(index.row())].id();
    auto selected = selectedIds();
    // A click on a selected row acts on the whole selection.
    if (selected.contains(id)) return selected;
    return {id};
}

QMenu* HistoryTable::makeContextMenu(const std::unordered_set<Uuid>& ids, QWidget* parent) {
    auto* menu = new QMenu(parent);
    auto* remove = menu->addAction(QStringLiteral("Apagar…"));
    remove->setEnabled(!ids.empty());
    connect(remove, &QAction::triggered, this, [this, ids] { emit deletionRequested(ids); });
    return menu;
}

void HistoryTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        const auto ids = selectedIds();
        if (!ids.empty()) emit deletionRequested(ids);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void HistoryTable::contextMenuEvent(QContextMenuEvent* event) {
    auto* menu = makeContextMenu(idsForMenuAt(viewport()->mapFrom(this, event->pos())), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace kestrava
