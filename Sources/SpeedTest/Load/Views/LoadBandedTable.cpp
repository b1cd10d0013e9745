#include "SpeedTest/Load/Views/LoadBandedTable.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>

namespace kestrava {
namespace {

const QLabel* wrapping(const QWidget* w) {
    auto* label = qobject_cast<const QLabel*>(w);
    return label && label->wordWrap() ? label : nullptr;
}

int labelExtra(const QLabel& label) {
    const QMargins m = label.contentsMargins();
    return m.left() + m.right() + 2 * label.margin();
}

// What a cell asks for; an empty one (no layout, no hint) asks for nothing.
QSize hint(const QWidget* w) { return w->sizeHint().expandedTo(QSize(0, 0)); }

// The width a cell takes on one line.
int naturalWidth(const QWidget* w) {
    if (const QLabel* label = wrapping(w))
        return static_cast<int>(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(label->text()))) +
               labelExtra(*label) + 1;
    return hint(w).width();
}

// The narrowest a cell can be without cutting a word: a wrapping text's
// longest word; any other cell's natural width.
int narrowestWidth(const QWidget* w) {
    const QLabel* label = wrapping(w);
    if (!label) return hint(w).width();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QFontMetricsF metrics(label->font());
    double widest = 0;
    for (const QString& word : label->text().split(blanks, Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return static_cast<int>(std::ceil(widest)) + labelExtra(*label) + 1;
}

int heightAt(const QWidget* w, int width) {
    if (w->hasHeightForWidth()) return std::max(0, w->heightForWidth(width));
    return hint(w).height();
}

int bandWidth(int keyWidth, const std::vector<int>& widths, int spacing) {
    int total = keyWidth;
    for (int w : widths) total += spacing + w;
    return total;
}

}  // namespace

LoadBandedTable::LoadBandedTable(int columnSpacing, int rowSpacing, QWidget* parent)
    : QWidget(parent), columnSpacing_(columnSpacing), rowSpacing_(rowSpacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LoadBandedTable::setHeader(KeyCell key, std::vector<QWidget*> cells) {
    header_.make = std::move(key);
    header_.cells = std::move(cells);
    for (QWidget* cell : header_.cells) cell->setParent(this);
    alignments_.resize(header_.cells.size() + 1, Qt::AlignLeft);
    this->key(header_, 0);
    updateGeometry();
}

void LoadBandedTable::addRow(KeyCell key, std::vector<QWidget*> cells) {
    Row row;
    row.make = std::move(key);
    row.cells = std::move(cells);
    row.cells.resize(header_.cells.size(), nullptr);
    for (QWidget*& cell : row.cells) {
        if (!cell) cell = new QWidget;
        cell->setParent(this);
    }
    rows_.push_back(std::move(row));
    this->key(rows_.back(), 0);
    for (int c = 1; c <= columnCount(); ++c) setColumnAlignment(c, alignment(c));
    updateGeometry();
}

void LoadBandedTable::addNote(QWidget* note) {
    if (rows_.empty()) return;
    note->setParent(this);
    rows_.back().note = note;
    updateGeometry();
}

void LoadBandedTable::setColumnAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= static_cast<int>(alignments_.size())) return;
    alignments_[static_cast<std::size_t>(column)] = alignment & Qt::AlignHorizontal_Mask;
    // A text that wraps in its column keeps its lines to the column's side.
    auto align = [&](QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap())
            label->setAlignment(alignments_[static_cast<std::size_t>(column)] | Qt::AlignBottom);
    };
    if (column == 0) {
        for (QWidget* k : header_.keys) align(k);
        for (Row& row : rows_)
            for (QWidget* k : row.keys) align(k);
        return;
    }
    align(header_.cells[static_cast<std::size_t>(column - 1)]);
    for (Row& row : rows_) align(row.cells[static_cast<std::size_t>(column - 1)]);
}

Qt::Alignment LoadBandedTable::alignment(int column) const {
    return column >= 0 && column < static_cast<int>(alignments_.size()) ? alignments_[static_cast<std::size_t>(column)]
                                                                        : Qt::AlignLeft;
}

QWidget* LoadBandedTable::key(Row& row, std::size_t band) {
    while (row.keys.size() <= band) {
        QWidget* made = row.make ? row.make(this) : nullptr;
        if (!made) made = new QWidget;
        made->setParent(this);
        if (auto* label = qobject_cast<QLabel*>(made); label && label->wordWrap())
            label->setAlignment(alignment(0) | Qt::AlignBottom);
        if (isVisible()) made->show();
        row.keys.push_back(made);
    }
    return row.keys[band];
}

QFrame* LoadBandedTable::divider(std::size_t band) {
    while (dividers_.size() <= band) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setFixedHeight(1);
        if (isVisible()) line->show();
        dividers_.push_back(line);
    }
    return dividers_[band];
}

LoadBandedTable::Plan LoadBandedTable::plan(int width) const {
    Plan out;
    const int n = columnCount();
    if (n == 0) return out;
    // The first column's cells never wrap: the widest of them.
    out.keyWidth = header_.keys.empty() ? 0 : naturalWidth(header_.keys.front());
    for (const Row& row : rows_)
        if (!row.keys.empty()) out.keyWidth = std::max(out.keyWidth, naturalWidth(row.keys.front()));
    std::vector<int> natural(static_cast<std::size_t>(n)), narrowest(static_cast<std::size_t>(n));
    for (int c = 0; c < n; ++c) {
        const auto i = static_cast<std::size_t>(c);
        natural[i] = naturalWidth(header_.cells[i]);
        narrowest[i] = narrowestWidth(header_.cells[i]);
        for (const Row& row : rows_) {
            natural[i] = std::max(natural[i], naturalWidth(row.cells[i]));
            narrowest[i] = std::max(narrowest[i], narrowestWidth(row.cells[i]));
        }
        natural[i] = std::max(natural[i], narrowest[i]);
    }
    auto widthOf = [&](int from, int to) {  // columns [from, to) in one band, at their narrowest
        int total = out.keyWidth;
        for (int c = from; c < to; ++c) total += columnSpacing_ + narrowest[static_cast<std::size_t>(c)];
        return total;
    };
    // As few bands as the width allows, each column in the first that has room.
    int count = 1;
    for (int from = 0, c = 0; c < n; ++c)
        if (c > from && widthOf(from, c + 1) > width) {
            ++count;
            from = c;
        }
    // Of the ways to cut the columns into that many bands, the one whose widest band is narrowest.
    std::vector<int> best;
    int bestWidest = INT_MAX;
    std::vector<int> cuts;
    std::function<void(int, int, int)> tryCuts = [&](int from, int left, int widest) {
        if (left == 1) {
            widest = std::max(widest, widthOf(from, n));
            if (widest < bestWidest) {
                bestWidest = widest;
                best = cuts;
            }
            return;
        }
        for (int to = from + 1; to <= n - (left - 1); ++to) {
            cuts.push_back(to);
            tryCuts(to, left - 1, std::max(widest, widthOf(from, to)));
            cuts.pop_back();
        }
    };
    tryCuts(0, count, 0);
    best.push_back(n);
    int from = 0;
    for (int to : best) {
        Band band;
        for (int c = from; c < to; ++c) {
            band.columns.push_back(c);
            band.widths.push_back(narrowest[static_cast<std::size_t>(c)]);
        }
        // Room left: first to headers that would wrap, in column order, then shared out.
        int room = width - bandWidth(out.keyWidth, band.widths, columnSpacing_);
        for (std::size_t i = 0; i < band.columns.size() && room > 0; ++i) {
            const int more = std::min(room, natural[static_cast<std::size_t>(band.columns[i])] - band.widths[i]);
            band.widths[i] += more;
            room -= more;
        }
        if (room > 0) {
            const int each = room / static_cast<int>(band.widths.size());
            for (int& w : band.widths) w += each;
            band.widths.back() += room - each * static_cast<int>(band.widths.size());
        }
        out.bands.push_back(std::move(band));
        from = to;
    }
    return out;
}

std::vector<std::vector<int>> LoadBandedTable::bands(int width) const {
    std::vector<std::vector<int>> out;
    for (const Band& band : plan(width).bands) {
        std::vector<int> columns;
        for (int c : band.columns) columns.push_back(c + 1);
        out.push_back(std::move(columns));
    }
    return out;
}

int LoadBandedTable::layOut(int width, const Place& place) const {
    const Plan p = plan(width);
    // Measured on the first band's cells: every band's first column holds the same.
    const auto keyOf = [](const Row& row) -> const QWidget* { return row.keys.empty() ? nullptr : row.keys.front(); };
    int y = 0;
    for (std::size_t b = 0; b < p.bands.size(); ++b) {
        const Band& band = p.bands[b];
        if (b > 0) y += bandSpacing;
        const int across = bandWidth(p.keyWidth, band.widths, columnSpacing_);
        // One row: its cells' height, each cell placed in its column, the header's on the divider.
        auto row = [&](const Row& r, int index, bool header) {
            struct Cell {
                const QWidget* widget;
                Slot slot;
                int x;
                int width;
                Qt::Alignment align;
            };
            std::vector<Cell> cells;
            if (const QWidget* k = keyOf(r))
                cells.push_back({k, {Slot::Kind::key, index, 0, b}, 0, p.keyWidth, alignment(0)});
            int x = p.keyWidth;
            for (std::size_t i = 0; i < band.columns.size(); ++i) {
                x += columnSpacing_;
                const int c = band.columns[i];
                cells.push_back({r.cells[static_cast<std::size_t>(c)],
                                 {Slot::Kind::cell, index, c, b},
                                 x,
                                 band.widths[i],
                                 alignment(c + 1)});
                x += band.widths[i];
            }
            int height = 0;
            std::vector<QSize> sizes;
            for (const Cell& cell : cells) {
                const int w = std::min(cell.width, naturalWidth(cell.widget));
                sizes.emplace_back(w, heightAt(cell.widget, w));
                height = std::max(height, sizes.back().height());
            }
            if (place)
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    const Cell& cell = cells[i];
                    const QSize size = sizes[i];
                    const int left = cell.align & Qt::AlignRight     ? cell.x + cell.width - size.width()
                                     : cell.align & Qt::AlignHCenter ? cell.x + (cell.width - size.width()) / 2
                                                                     : cell.x;
                    const int top = header ? y + height - size.height() : y + (height - size.height()) / 2;
                    place(cell.slot, QRect(QPoint(left, top), size));
                }
            y += height;
        };
        row(header_, -1, true);
        y += rowSpacing_;
        if (place) place({Slot::Kind::divider, -1, 0, b}, QRect(0, y, across, 1));
        y += 1;
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            y += rowSpacing_;
            row(rows_[r], static_cast<int>(r), false);
            if (b == 0 && rows_[r].note) {
                const int x = p.keyWidth + columnSpacing_;
                const int w = std::max(1, across - x);
                const int h = heightAt(rows_[r].note, w);
                y += rowSpacing_;
                if (place) place({Slot::Kind::note, static_cast<int>(r), 0, b}, QRect(x, y, w, h));
                y += h;
            }
        }
    }
    return y;
}

void LoadBandedTable::arrange() {
    const int w = width();
    std::size_t shown = 0;
    layOut(w, [&](const Slot& slot, const QRect& r) {
        Row* row = slot.row < 0 ? &header_ : &rows_[static_cast<std::size_t>(slot.row)];
        shown = std::max(shown, slot.band + 1);
        switch (slot.kind) {
        case Slot::Kind::cell: row->cells[static_cast<std::size_t>(slot.column)]->setGeometry(r); break;
        case Slot::Kind::key: key(*row, slot.band)->setGeometry(r); break;
        case Slot::Kind::note: row->note->setGeometry(r); break;
        case Slot::Kind::divider: divider(slot.band)->setGeometry(r); break;
        }
    });
    // The first column's cells and the dividers of bands the width no longer needs.
    auto keep = [&](auto& widgets) {
        for (std::size_t i = 0; i < widgets.size(); ++i) widgets[i]->setVisible(i < shown);
    };
    keep(header_.keys);
    for (Row& row : rows_) keep(row.keys);
    keep(dividers_);
}

// Every column on one line beside the others.
QSize LoadBandedTable::sizeHint() const {
    int natural = header_.keys.empty() ? 0 : naturalWidth(header_.keys.front());
    for (const Row& row : rows_)
        if (!row.keys.empty()) natural = std::max(natural, naturalWidth(row.keys.front()));
    for (int c = 0; c < columnCount(); ++c) {
        int column = naturalWidth(header_.cells[static_cast<std::size_t>(c)]);
        for (const Row& row : rows_) column = std::max(column, naturalWidth(row.cells[static_cast<std::size_t>(c)]));
        natural += columnSpacing_ + column;
    }
    return {natural, heightForWidth(natural)};
}

QSize LoadBandedTable::minimumSizeHint() const {
    // One column beside the first in each band; taller there, as the height for the width says.
    const Plan p = plan(0);
    int widest = p.keyWidth;
    for (const Band& band : p.bands) widest = std::max(widest, bandWidth(p.keyWidth, band.widths, columnSpacing_));
    return {widest, heightForWidth(sizeHint().width())};
}

int LoadBandedTable::heightForWidth(int width) const { return layOut(width, nullptr); }

bool LoadBandedTable::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void LoadBandedTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

}  // namespace kestrava
