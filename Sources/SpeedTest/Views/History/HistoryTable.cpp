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
#include "SpeedTest/Views/History/HistoryDateColumn.hpp"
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
    dates_ = new HistoryDateColumn(this, static_cast<int>(Column::date));
    setVerticalHeader(dates_);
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
    // The row header holds the dates while the other columns scroll; its
    // title stands where the column titles meet it.
    dates_->hide();
    dates_->setSectionResizeMode(QHeaderView::Fixed);
    dates_->setDefaultSectionSize(rowHeight);
    setCornerButtonEnabled(false);
    dateTitle_ = new HistoryTableHeader(this);
    dateTitle_->setModel(&model_);
    dateTitle_->setSectionsClickable(true);
    dateTitle_->setSortIndicatorShown(true);
    dateTitle_->setStretchLastSection(false);
    dateTitle_->setSectionResizeMode(QHeaderView::Fixed);
    dateTitle_->setFocusPolicy(Qt::NoFocus);
    dateTitle_->hide();
    connect(dateTitle_, &QHeaderView::sectionClicked, this,
            [this](int section) { emit sortClicked(static_cast<HistorySort::Column>(section)); });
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
    const int columnsRoom = width() - (rows > shown ? bar : 0) - (figuresFirst_ ? dates_->columnWidth() : 0);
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
    // Narrow, the date leaves the columns that scroll for the row header at their left.
    const int date = static_cast<int>(Column::date);
    setColumnHidden(date, narrow);
    dates_->setColumnWidth(needed_[date]);
    dates_->setVisible(narrow);
    for (int c = 0; c < HistorySort::columnCount; ++c) dateTitle_->setSectionHidden(c, c != date);
    dateTitle_->resizeSection(date, needed_[date]);
    dateTitle_->setVisible(narrow);
    // Narrow, the widths are the table's: a column dragged wider would be cut at the edge.
    for (int c = 0; c < HistorySort::columnCount; ++c)
        if (c != target) header->setSectionResizeMode(c, narrow ? QHeaderView::Fixed : QHeaderView::Interactive);
    header->setSectionResizeMode(target, narrow ? QHeaderView::Fixed : QHeaderView::Stretch);
    for (int c = 0; c < HistorySort::columnCount; ++c)
        if ((narrow && c != date) || (!narrow && c != target)) header->resizeSection(c, needed_[c]);
    updateGeometries();
}

std::vector<int> HistoryTable::scrolling() const {
    const auto* header = horizontalHeader();
    std::vector<int> visuals;
    for (int v = 0; v < header->count(); ++v)
        if (!header->isSectionHidden(header->logicalIndex(v))) visuals.push_back(v);
    return visuals;
}

int HistoryTable::lastLead() const {
    const auto* header = horizontalHeader();
    const auto columns = scrolling();
    const int room = viewport()->width();
    int used = 0;
    int lead = static_cast<int>(columns.size());
    while (lead > 0 && used + needed_[header->logicalIndex(columns[static_cast<std::size_t>(lead - 1)])] <= room) {
        --lead;
        used += needed_[header->logicalIndex(columns[static_cast<std::size_t>(lead)])];
    }
    return std::clamp(lead, 0, std::max(0, static_cast<int>(columns.size()) - 1));
}

// Narrow: the columns that fit whole from the one leading the view share
// what room is left, so the view ends at a column's edge; the others keep
// the width they need. The sideways position counts the columns that
// scroll, the date held at the left apart.
void HistoryTable::fillView() {
    if (!figuresFirst_ || filling_) return;
    const auto columns = scrolling();
    if (columns.empty()) return;
    filling_ = true;
    auto* header = horizontalHeader();
    const int count = static_cast<int>(columns.size());
    const int room = viewport()->width();
    const int lead = std::clamp(horizontalScrollBar()->value(), 0, count - 1);
    auto logicalAt = [&](int i) { return header->logicalIndex(columns[static_cast<std::size_t>(i)]); };
    int used = 0;
    int last = lead;
    for (int i = lead; i < count; ++i) {
        const int width = needed_[logicalAt(i)];
        if (i > lead && used + width > room) break;
        used += width;
        last = i;
    }
    const int shown = last - lead + 1;
    const int spare = std::max(0, room - used);
    for (int i = 0; i < count; ++i) {
        const int logical = logicalAt(i);
        int width = needed_[logical];
        if (i >= lead && i <= last) width += spare / shown + (i - lead < spare % shown ? 1 : 0);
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
        horizontalScrollBar()->setPageStep(static_cast<int>(scrolling().size()) - lead);
        horizontalScrollBar()->setRange(0, lead);
        fillView();
        // The date's title where the column titles meet the dates.
        dateTitle_->setGeometry(dates_->x(), horizontalHeader()->y(), dates_->width(), horizontalHeader()->height());
        dateTitle_->raise();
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
    const auto order = key.ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    horizontalHeader()->setSortIndicator(static_cast<int>(key.column), order);
    dateTitle_->setSortIndicator(static_cast<int>(key.column), order);
}

std::unordered_set<Uuid> HistoryTable::idsForMenuAt(const QPoint& pos) const {
    // Left of the cells, over the dates held there: the row of that date.
    const bool onDate = figuresFirst_ && pos.x() < 0 && pos.x() >= -dates_->width();
    const int row = onDate ? rowAt(pos.y()) : indexAt(pos).row();
    if (row < 0) return {};
    const Uuid id = model_.rows()[static_cast<std::size_t>(row)].id();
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
    // A click's menu comes through the rows' viewport, in its coordinates
    // (taken as the table's, it named the row above the one clicked); the
    // menu key's comes to the table itself.
    const QPoint at =
        event->reason() == QContextMenuEvent::Mouse ? event->pos() : viewport()->mapFrom(this, event->pos());
    auto* menu = makeContextMenu(idsForMenuAt(at), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace kestrava
