#include "SpeedTest/Views/History/HistoryTableModel.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"
#include "LanCore/Interfaces/NetworkContext.hpp"
#include "SpeedTest/Statistics/BufferbloatGrade.hpp"
#include "SpeedTest/Views/History/HistoryCellDelegate.hpp"

namespace kestrava {

using Column = HistorySort::Column;

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void HistoryTableModel::setRows(std::vector<SpeedTestResult> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int HistoryTableModel::rowOf(const Uuid& id) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id() == id) return static_cast<int>(i);
    return -1;
}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : HistorySort::columnCount;
}

QString HistoryTableModel::title(Column column) {
    static const char* const titles[] = {"Data",   "Tipo", "Interface", "Alvo",        "Download",
                                         "Upload", "Ping", "Jitter",    "Bufferbloat", "Perda"};
    return QString::fromUtf8(titles[static_cast<int>(column)]);
}

QString HistoryTableModel::text(const SpeedTestResult& r, Column column) {
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    switch (column) {
    case Column::date: return q(Fmt::dateTime(r.date()));
    case Column::kind:
        return r.kind() == SpeedTestKind::lan ? QStringLiteral("Rede local") : QStringLiteral("Internet");
    case Column::interface: return q(r.interface.displayName);
    case Column::target: return q(r.targetDescription());
    case Column::download: return q(Fmt::speed(r.download ? std::optional(r.download->mbps) : std::nullopt));
    case Column::upload: return q(Fmt::speed(r.upload ? std::optional(r.upload->mbps) : std::nullopt));
    case Column::ping: return q(Fmt::ms(r.idle ? std::optional(r.idle->ms) : std::nullopt));
    case Column::jitter: return q(Fmt::ms(r.idle ? r.idle->jitterMs : std::nullopt));
    case Column::bufferbloat: {
        const auto increase = r.loadedLatencyIncreaseMs();
        return increase ? q(std::string(BufferbloatGrade::fromIncrease(*increase).rawValue()))
                        : q(std::string(Fmt::missing));
    }
    case Column::loss: return q(Fmt::percent(r.packetLossPercent(), 1));
    }
    return {};
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    using Delegate = HistoryCellDelegate;
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& r = rows_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<Column>(index.column());
    switch (role) {
    case Qt::DisplayRole: return text(r, column);
    case Qt::ToolTipRole:
        if (column == Column::interface)
            return QString::fromStdString(NetworkContext::label(r.interface.displayName, r.interface.bsdName));
        if (column == Column::target) return QString::fromStdString(r.targetDescription());
        return {};
    case Qt::TextAlignmentRole: return alignment(column);
    case Qt::FontRole: {
        QFont font = Typography::font(TextStyle::callout);
        if (column == Column::bufferbloat && r.loadedLatencyIncreaseMs()) font.setWeight(QFont::DemiBold);
        return font;
    }
    case Qt::ForegroundRole:
        // The grade's hue, the same in both appearances; the delegate draws it
        // as text readable on the table's palette, as it picks the others.
        if (column == Column::bufferbloat)
            if (const auto increase = r.loadedLatencyIncreaseMs())
                return Theme::mark(QualityStyle::color(BufferbloatGrade::fromIncrease(*increase).quality()));
        return {};
    case Delegate::toneRole: {
        using Tone = Delegate::Tone;
        Tone tone = Tone::primary;
        if (column == Column::download) tone = Tone::download;
        if (column == Column::upload) tone = Tone::upload;
        if (column == Column::bufferbloat) tone = r.loadedLatencyIncreaseMs() ? Tone::quality : Tone::secondary;
        return static_cast<int>(tone);
    }
    case Delegate::symbolRole: return symbol(r, column);
    case Delegate::tabularRole:
        return column == Column::date || (column >= Column::download && column != Column::bufferbloat);
    case Qt::UserRole: return QString::fromStdString(r.id().description());
    default: return {};
    }
}

QString HistoryTableModel::symbol(const SpeedTestResult& r, Column column) {
    if (column == Column::kind)
        return r.kind() == SpeedTestKind::lan ? QStringLiteral("arrow.left.arrow.right")
                                              : QStringLiteral("globe.americas.fill");
    if (column == Column::interface) {
        const auto name = InterfaceKinds::systemImage(r.interface.kind);
        return QString::fromUtf8(name.data(), static_cast<int>(name.size()));
    }
    return {};
}

int HistoryTableModel::alignment(Column column) {
    return static_cast<int>(column >= Column::download ? (Qt::AlignRight | Qt::AlignVCenter)
                                                       : (Qt::AlignLeft | Qt::AlignVCenter));
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= HistorySort::columnCount) return {};
    // Each title sits where its column's figures do.
    if (role == Qt::DisplayRole) return title(static_cast<Column>(section));
    if (role == Qt::TextAlignmentRole) return alignment(static_cast<Column>(section));
    return {};
}

}  // namespace kestrava
