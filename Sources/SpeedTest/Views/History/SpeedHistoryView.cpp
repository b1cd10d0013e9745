#include "SpeedTest/Views/History/SpeedHistoryView.hpp"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <system_error>

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Desktop/FileRevealer.hpp"
#include "DesignSystem/Desktop/SaveDialog.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/PageScaffold.hpp"
#include "DesignSystem/SegmentedControl.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Interfaces/InterfaceKind.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/SystemErrorText.hpp"
#include "SpeedTest/Results/History/SpeedHistory.hpp"
#include "SpeedTest/Results/SpeedHistoryCSV.hpp"
#include "SpeedTest/Views/History/HistoryChartCard.hpp"
#include "SpeedTest/Views/History/HistoryTable.hpp"
#include "SpeedTest/Views/History/InterfaceComparisonCard.hpp"
#include "SpeedTest/Views/History/SelectedResultView.hpp"

namespace kestrava {

namespace {

// A centred symbol, label and optional description, at least `height` high.
QWidget* unavailable(const QString& label, const std::string& symbol, const std::optional<QString>& description,
                     int height) {
    auto* box = new QWidget;
    box->setMinimumHeight(height);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* icon = new SymbolView(symbol, 36);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(label);
    title->setLabelFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    if (description) {
        auto* text = new TextLabel(*description);
        text->setTone(TextLabel::Tone::secondary);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
    }
    column->addStretch(1);
    return box;
}

// Why a file could not be written, in the user's words: two codes say more
// about a chosen save location than the shared texts do.
std::string writeFailureText(int code) {
    switch (code) {
    case ENOENT: return "a pasta escolhida não existe";
    case EISDIR: return "o nome escolhido é uma pasta";
    default: return systemErrorDetail(code);
    }
}

}  // namespace

SpeedHistoryView::SpeedHistoryView(SpeedHistory& history, SaveDialog& saveDialog, QWidget* parent)
    : QWidget(parent), history_(history), saveDialog_(saveDialog), revealer_(new FileRevealer(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new PageScaffold(Feature::history);
    outer->addWidget(page_);

    exportButton_ = new QPushButton(QStringLiteral("Exportar CSV"));
    exportButton_->setToolTip(
        QStringLiteral("Salvar os testes filtrados em CSV (abre no Excel e no LibreOffice Calc)"));
    connect(exportButton_, &QPushButton::clicked, this, &SpeedHistoryView::exportCSV);
    deleteButton_ = new QPushButton(QStringLiteral("Apagar"));
    deleteButton_->setToolTip(QStringLiteral("Apagar os testes selecionados"));
    ButtonStyle::apply(*exportButton_, ButtonStyle::Kind::bordered);
    ButtonStyle::apply(*deleteButton_, ButtonStyle::Kind::bordered);
    connect(deleteButton_, &QPushButton::clicked, this, [this] { requestDeletion(selection_); });
    page_->addAction(exportButton_);
    page_->addAction(deleteButton_);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+E")), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (exportButton_->isEnabled()) exportCSV();
    });

    notices_ = new QWidget;
    noticesLayout_ = new QVBoxLayout(notices_);
    noticesLayout_->setContentsMargins(0, 0, 0, 0);
    noticesLayout_->setSpacing(8);
    page_->addContent(notices_);

    filterBar_ = new QWidget;
    auto* rows = new QVBoxLayout(filterBar_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(12);
    rows->addLayout(bar);
    // On a narrow page the interface picker takes a line of its own.
    pickerRow_ = new QHBoxLayout;
    pickerRow_->setContentsMargins(0, 0, 0, 0);
    pickerRow_->setSpacing(12);
    pickerRow_->addStretch(1);
    rows->addLayout(pickerRow_);
    filterRow_ = bar;
    QStringList kindTitles;
    for (auto kind : HistoryFilter::allKinds) kindTitles << QString::fromUtf8(HistoryFilter::title(kind).data());
    // The segments' ids are their indexes, which are the kinds' values.
    auto* segments = new SegmentedControl(kindTitles);
    segments->setAccessibleName(QStringLiteral("Tipo"));
    segments->setCurrentIndex(static_cast<int>(HistoryFilter::Kind::all));
    kinds_ = segments;
    connect(kinds_, &SegmentedControl::chosen, this,
            [this](int id) { setKindFilter(static_cast<HistoryFilter::Kind>(id)); });
    bar->addWidget(segments);
    auto* pickerLabel = new QLabel(QStringLiteral("Interface"));
    interfacePicker_ = new QComboBox;
    interfacePicker_->setToolTip(QStringLiteral("Filtre por interface para comparar Wi-Fi e cabo"));
    interfacePicker_->setIconSize(QSize(pickerSymbolSize, pickerSymbolSize));
    // As wide as its names; where the line is too short for it, it moves to
    // a line of its own instead of cutting them.
    interfacePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    interfacePicker_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    pickerLabel->setBuddy(interfacePicker_);
    connect(interfacePicker_, &QComboBox::activated, this, [this](int index) {
        const QString value = interfacePicker_->itemData(index).toString();
        setInterfaceFilter(value.isEmpty() ? std::nullopt : std::optional(value.toStdString()));
    });
    picker_ = new QWidget;
    auto* pickerLine = new QHBoxLayout(picker_);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->setSpacing(12);
    pickerLine->addWidget(pickerLabel);
    pickerLine->addWidget(interfacePicker_);
    bar->addWidget(picker_);
    bar->addStretch(1);
    count_ = new TextLabel;
    count_->setTone(TextLabel::Tone::secondary);
    count_->setTabularDigits(true);
    count_->setMaxLines(1);
    count_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bar->addWidget(count_);
    page_->addContent(filterBar_);

    results_ = new QWidget;
    resultsLayout_ = new QVBoxLayout(results_);
    resultsLayout_->setContentsMargins(0, 0, 0, 0);
    resultsLayout_->setSpacing(24);
    // Never squeezed below its natural height: the page scrolls instead.
    results_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    chart_ = new HistoryChartCard;
    table_ = new HistoryTable;
    resultsLayout_->addWidget(chart_);
    resultsLayout_->addWidget(table_);
    page_->addContent(results_);
    noMatch_ = unavailable(QStringLiteral("Nenhum teste com esses filtros"), "line.3.horizontal.decrease.circle",
                           std::nullopt, 200);
    page_->addContent(noMatch_);
    // A page taller than its content keeps the room below it, not above the header.
    page_->contentLayout()->addStretch(1);

    connect(table_, &HistoryTable::selectionIdsChanged, this, &SpeedHistoryView::onTableSelection);
    connect(table_, &HistoryTable::deletionRequested, this, &SpeedHistoryView::requestDeletion);
    connect(table_, &HistoryTable::sortClicked, this, &SpeedHistoryView::sortBy);

    // The table reaches down to the bottom of the page's first screen.
    page_->viewport()->installEventFilter(this);
    results_->installEventFilter(this);
    table_->installEventFilter(this);

    connect(&history_, &SpeedHistory::resultsChanged, this, &SpeedHistoryView::refresh);
    connect(&history_, &SpeedHistory::isLoadedChanged, this, &SpeedHistoryView::refresh);
    connect(&history_, &SpeedHistory::archiveNoticeChanged, this, &SpeedHistoryView::rebuildNotices);
    connect(&history_, &SpeedHistory::lastErrorChanged, this, &SpeedHistoryView::rebuildNotices);
    applyIcons();
    refresh();
}

SpeedHistoryView::~SpeedHistoryView() = default;

void SpeedHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The history is read when the screen is first shown, not when it is built.
    if (!loadAsked_) {
        loadAsked_ = true;
        history_.loadIfNeeded();
    }
}

void SpeedHistoryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFilters();
}

// The kind, the interface and the count on one line where they fit, the
// interface picker on a line below them where they do not.
void SpeedHistoryView::placeFilters() {
    const int room = page_->viewport()->width() - 2 * static_cast<int>(DS::Space::xl);
    auto need = [](const QWidget* w) { return std::max(w->sizeHint().width(), w->minimumSizeHint().width()); };
    const int wanted =
        need(filterRow_->itemAt(0)->widget()) + need(picker_) + need(count_) + 3 * filterRow_->spacing() + 8;
    const bool below = room < wanted;
    if (below == (picker_->parentWidget() && pickerRow_->indexOf(picker_) >= 0)) return;
    if (below) {
        filterRow_->removeWidget(picker_);
        pickerRow_->insertWidget(0, picker_);
    } else {
        pickerRow_->removeWidget(picker_);
        filterRow_->insertWidget(1, picker_);
    }
}

bool SpeedHistoryView::eventFilter(QObject* watched, QEvent* event) {
    const bool resized = watched == page_->viewport() && event->type() == QEvent::Resize;
    const bool moved = (watched == table_ || watched == results_) && event->type() == QEvent::Move;
    // The page's width can change without the screen's (its scroll bar comes
    // and goes, its first layout comes after the screen's): the filters follow it.
    if (resized) placeFilters();
    if (resized || moved) offerTableRoom();
    return QWidget::eventFilter(watched, event);
}

// What the page has below the table's top on its first screen: a tall
// window shows more rows instead of an empty band under the table.
void SpeedHistoryView::offerTableRoom() {
    const int top = table_->mapTo(page_->widget(), QPoint()).y();
    const int bottom = page_->contentLayout()->contentsMargins().bottom();
    table_->setRoom(page_->viewport()->height() - top - bottom);
}

bool SpeedHistoryView::pickerOnItsOwnLine() const { return pickerRow_->indexOf(picker_) >= 0; }

void SpeedHistoryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) applyIcons();
}

// The symbols take the text colour of the palette in force now.
void SpeedHistoryView::applyIcons() {
    const QColor ink = Theme::primary(palette());
    const double ratio = devicePixelRatioF();
    exportButton_->setIcon(QIcon(SymbolIcon::pixmap("square.and.arrow.up", ink, 15, ratio)));
    deleteButton_->setIcon(QIcon(SymbolIcon::pixmap("trash", ink, 15, ratio)));
    // Each interface with the symbol of its kind, in the list's own tones:
    // secondary, and the highlighted text's on the highlighted entry.
    const QColor secondary = Theme::secondary(palette());
    const QColor highlighted = palette().color(QPalette::HighlightedText);
    for (int i = 0; i < interfacePicker_->count(); ++i) {
        const QVariant kind = interfacePicker_->itemData(i, interfaceKindRole);
        if (!kind.isValid()) continue;
        const auto name = std::string(InterfaceKinds::systemImage(static_cast<InterfaceKind>(kind.toInt())));
        QIcon icon;
        icon.addPixmap(SymbolIcon::pixmap(name, secondary, pickerSymbolSize, ratio), QIcon::Normal);
        icon.addPixmap(SymbolIcon::pixmap(name, highlighted, pickerSymbolSize, ratio), QIcon::Selected);
        interfacePicker_->setItemIcon(i, icon);
    }
}

std::vector<SpeedTestResult> SpeedHistoryView::filtered() const { return filter_.apply(history_.results()); }

std::vector<SpeedTestResult> SpeedHistoryView::tableRows() const {
    auto rows = filtered();
    HistorySort::sort(rows, sortOrder_);
    return rows;
}

void SpeedHistoryView::setKindFilter(HistoryFilter::Kind kind) {
    filter_.kind = kind;
    kinds_->setCurrentIndex(static_cast<int>(kind));
    rebuildContent();
}

void SpeedHistoryView::setInterfaceFilter(std::optional<std::string> bsdName) {
    filter_.interface = std::move(bsdName);
    const int index = interfacePicker_->findData(QString::fromStdString(filter_.interface.value_or("")));
    interfacePicker_->setCurrentIndex(std::max(index, 0));
    rebuildContent();
}

void SpeedHistoryView::setSelection(const std::unordered_set<Uuid>& ids) {
    selection_ = ids;
    rebuildContent();
}

// Only the table changes: the chart, the comparison and the selection stay.
void SpeedHistoryView::sortBy(HistorySort::Column column) {
    sortOrder_ = HistorySort::clicked(sortOrder_, column);
    if (results_->isHidden()) return;
    table_->setRows(tableRows(), selection_);
    table_->showSortIndicator(sortOrder_.front());
}

void SpeedHistoryView::refresh() {
    rebuildNotices();
    rebuildState();
    rebuildInterfaces();
    rebuildContent();
}

void SpeedHistoryView::rebuildState() {
    if (stateView_) {
        stateView_->hide();
        stateView_->deleteLater();
        stateView_ = nullptr;
    }
    if (!history_.isLoaded()) {
        stateView_ = new QWidget;
        stateView_->setMinimumHeight(240);
        auto* column = new QVBoxLayout(stateView_);
        column->addStretch(1);
        column->addWidget(new ActivitySpinner(20), 0, Qt::AlignHCenter);
        auto* text = new TextLabel(QStringLiteral("Carregando o histórico…"));
        text->setTone(TextLabel::Tone::secondary);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
        column->addStretch(1);
    } else if (history_.results().empty()) {
        stateView_ = unavailable(
            QStringLiteral("Nenhum teste salvo"), "clock.arrow.circlepath",
            QStringLiteral(
                "Os testes de Internet e de Rede local aparecem aqui, com data, interface e todas as medidas."),
            280);
    }
    // Right below the header, which is the page's first item.
    if (stateView_) page_->contentLayout()->insertWidget(1, stateView_);
}

void SpeedHistoryView::rebuildNotices() {
    detail::LayoutSweep::clear(noticesLayout_);
    const bool shown = history_.isLoaded() && !history_.results().empty();
    if (shown && history_.archiveNotice()) {
        const auto archive = history_.folderURL() / SpeedHistory::archiveFilename;
        noticesLayout_->addWidget(new InlineNotice(
            NoticeKind::info, QStringLiteral("Histórico arquivado"), QString::fromStdString(*history_.archiveNotice()),
            QStringLiteral("Mostrar na pasta"), [this, archive] {
                revealer_->reveal(archive, [this, archive](FileRevealer::Outcome outcome) {
                    revealMessage_ = outcome == FileRevealer::Outcome::failed
                                         ? std::optional(FileRevealer::failureText(archive))
                                         : std::nullopt;
                    rebuildNotices();
                });
            }));
    }
    if (shown && revealMessage_)
        noticesLayout_->addWidget(
            new InlineNotice(NoticeKind::info, QStringLiteral("Arquivo do histórico"), *revealMessage_));
    if (shown && history_.lastError())
        noticesLayout_->addWidget(new InlineNotice(NoticeKind::error, QStringLiteral("Histórico"),
                                                   QString::fromStdString(*history_.lastError())));
    if (shown && exportMessage_)
        noticesLayout_->addWidget(new InlineNotice(NoticeKind::error, QStringLiteral("Exportação"), *exportMessage_));
    notices_->setVisible(noticesLayout_->count() > 0);
}

void SpeedHistoryView::rebuildInterfaces() {
    interfacePicker_->clear();
    interfacePicker_->addItem(QStringLiteral("Todas as interfaces"), QString());
    for (const auto& interface : HistoryFilter::interfaces(history_.results())) {
        const QString name = QString::fromStdString(interface.bsdName);
        interfacePicker_->addItem(QString::fromStdString(HistoryFilter::interfaceLabel(interface)), name);
        interfacePicker_->setItemData(interfacePicker_->count() - 1, static_cast<int>(interface.kind),
                                      interfaceKindRole);
    }
    applyIcons();
    const int index = interfacePicker_->findData(QString::fromStdString(filter_.interface.value_or("")));
    interfacePicker_->setCurrentIndex(std::max(index, 0));
    // Never wider than its longest name and its symbol need.
    int widest = 0;
    for (int i = 0; i < interfacePicker_->count(); ++i) {
        const int symbol = interfacePicker_->itemIcon(i).isNull() ? 0 : interfacePicker_->iconSize().width() + 4;
        widest =
            std::max(widest, interfacePicker_->fontMetrics().horizontalAdvance(interfacePicker_->itemText(i)) + symbol);
    }
    const int chrome =
        interfacePicker_->minimumSizeHint().width() -
        interfacePicker_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * interfacePicker_->minimumContentsLength();
    interfacePicker_->setMaximumWidth(widest + std::max(chrome, 0) + 8);
}

void SpeedHistoryView::rebuildContent() {
    const bool loaded = history_.isLoaded();
    const bool any = loaded && !history_.results().empty();
    auto shown = any ? filtered() : std::vector<SpeedTestResult>{};
    // A filter change drops the hidden tests from the selection: nothing the
    // user cannot see is ever deleted.
    std::unordered_set<Uuid> visible;
    if (!selection_.empty())
        for (const auto& r : shown) visible.insert(r.id());
    std::erase_if(selection_, [&visible](const Uuid& id) { return !visible.contains(id); });
    filterBar_->setVisible(any);
    exportButton_->setEnabled(!shown.empty());
    deleteButton_->setEnabled(!selection_.empty());
    count_->setText(QString::fromStdString(HistoryFilter::countText(shown.size())));
    placeFilters();
    results_->setVisible(!shown.empty());
    noMatch_->setVisible(any && shown.empty());
    if (shown.empty()) {
        rebuildSelected();
        return;
    }
    chart_->setResults(shown);
    if (comparison_) {
        comparison_->hide();
        comparison_->deleteLater();
        comparison_ = nullptr;
    }
    const auto rows = InterfaceComparison::rows(shown);
    if (rows.size() >= 2) {
        comparison_ = new InterfaceComparisonCard(rows);
        resultsLayout_->insertWidget(1, comparison_);
    }
    // The chart and the comparison are done with the list: the table takes it.
    HistorySort::sort(shown, sortOrder_);
    table_->setRows(std::move(shown), selection_);
    table_->showSortIndicator(sortOrder_.front());
    rebuildSelected();
}

void SpeedHistoryView::rebuildSelected() {
    const SpeedTestResult* single = nullptr;
    if (selection_.size() == 1)
        for (const auto& r : history_.results())
            if (r.id() == *selection_.begin()) {
                single = &r;
                break;
            }
    if (selected_ && single && static_cast<SelectedResultView*>(selected_)->resultId() == single->id()) return;
    if (selected_) {
        selected_->hide();
        selected_->deleteLater();
        selected_ = nullptr;
    }
    if (!single || results_->isHidden()) return;
    selected_ = new SelectedResultView(*single, history_.previous(*single));
    resultsLayout_->addWidget(selected_);
}

void SpeedHistoryView::onTableSelection() {
    selection_ = table_->selectedIds();
    deleteButton_->setEnabled(!selection_.empty());
    rebuildSelected();
}

void SpeedHistoryView::requestDeletion(const std::unordered_set<Uuid>& ids) {
    if (ids.empty()) return;
    pendingDeletion_ = ids;
    if (!dialog_) {
        dialog_ = new QMessageBox(this);
        dialog_->setIcon(QMessageBox::Warning);
        dialog_->setInformativeText(
            QStringLiteral("Essa ação não pode ser desfeita. Se quiser guardar uma cópia, exporte o CSV antes."));
        auto* remove = dialog_->addButton(QStringLiteral("Apagar"), QMessageBox::DestructiveRole);
        auto* cancel = dialog_->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
        dialog_->setDefaultButton(cancel);
        dialog_->setEscapeButton(cancel);
        connect(remove, &QPushButton::clicked, this, &SpeedHistoryView::confirmDeletion);
        connect(cancel, &QPushButton::clicked, this, &SpeedHistoryView::cancelDeletion);
    }
    const QString title =
        ids.size() == 1 ? QStringLiteral("Apagar este teste?") : QStringLiteral("Apagar %1 testes?").arg(ids.size());
    dialog_->setWindowTitle(title);
    dialog_->setText(title);
    dialog_->open();
}

void SpeedHistoryView::confirmDeletion() {
    const auto ids = pendingDeletion_;
    pendingDeletion_.clear();
    if (dialog_) dialog_->hide();
    if (ids.empty()) return;
    for (const auto& id : ids) selection_.erase(id);
    history_.deleteResults(ids);
}

void SpeedHistoryView::cancelDeletion() {
    pendingDeletion_.clear();
    if (dialog_) dialog_->hide();
}

void SpeedHistoryView::exportCSV() {
    const auto rows = tableRows();
    if (rows.empty()) return;
    // Fixed now: what the table shows at the click.
    std::string text = SpeedHistoryCSV::make(rows);
    SaveDialog::Request request{
        QStringLiteral("Exportar histórico de velocidade"),
        QStringLiteral("Separador ponto e vírgula e vírgula decimal, como o Excel em português espera."),
        QString::fromStdString(SpeedHistoryCSV::suggestedFilename(std::chrono::system_clock::now())),
        QStringLiteral("Texto CSV (*.csv)")};
    QPointer<SpeedHistoryView> self(this);
    saveDialog_.ask(this, request, [self, text = std::move(text)](std::optional<std::filesystem::path> path) {
        if (self && path) self->writeExport(*path, text);
    });
}

void SpeedHistoryView::writeExport(const std::filesystem::path& path, const std::string& text) {
    try {
        AtomicFile::write(path, text);
        exportMessage_.reset();
    } catch (const std::system_error& error) {
        // The system's reason in Portuguese; the file's own path adds nothing
        // the user did not just choose.
        exportMessage_ = QStringLiteral("Não foi possível salvar o CSV: ") +
                         QString::fromStdString(writeFailureText(error.code().value()));
    } catch (const std::exception&) {
        exportMessage_ = QStringLiteral("Não foi possível salvar o CSV: erro ao gravar o arquivo");
    }
    rebuildNotices();
}

}  // namespace kestrava
