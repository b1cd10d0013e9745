#include "SpeedTest/Load/Views/History/LoadHistoryList.hpp"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/DisclosureToggle.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/LayoutSweep.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadAnalysis.hpp"
#include "SpeedTest/Load/LoadHistory/LoadHistory.hpp"
#include "SpeedTest/Load/LoadTestModel/LoadTestModel.hpp"
#include "SpeedTest/Load/Views/History/Logic/LoadHistoryTexts.hpp"
#include "SpeedTest/Load/Views/Summary/LoadExportSaver.hpp"

namespace kestrava {

namespace {

using Texts = LoadHistoryTexts;

QString q(const std::string& text) { return QString::fromStdString(text); }

// One run: the whole row reacts to the click, gaps included; its parts only
// draw. Focus shows as the design's ring.
class RunLine : public QAbstractButton {
public:
    RunLine(const LoadRunSummary& run, bool marked, QWidget* parent) : QAbstractButton(parent) {
        // The line and its mark say what the summary card of the run says.
        const auto analysis = LoadAnalysis::analyze(run);
        const bool rupture = Texts::hadRupture(run, analysis);
        const std::string line = Texts::line(run, analysis);
        setFocusPolicy(Qt::StrongFocus);
        setContextMenuPolicy(Qt::CustomContextMenu);
        setAccessibleName(q(Texts::title(run) + " · " + line));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 6, 4, 6);
        row->setSpacing(12);
        auto* mark = new SymbolView(rupture ? "bolt.trianglebadge.exclamationmark" : "checkmark.seal", 14);
        mark->setColor(Theme::mark(QualityStyle::color(rupture ? Quality::critical : Quality::excellent)));
        if (Texts::interrupted(analysis)) {
            // Nothing was measured under load: neither a success seal nor a rupture.
            mark->setSymbol("stop.circle");
            mark->setColor(std::nullopt);
            mark->setTone(TextLabel::Tone::secondary);
        }
        mark->setObjectName(QStringLiteral("mark"));
        mark->setFixedWidth(20);
        row->addWidget(mark, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TextLabel(q(Texts::title(run)));
        title->setLabelFont(Typography::font(TextStyle::callout, QFont::Medium));
        title->setMaxLines(0);
        auto* summary = new TextLabel(q(line));
        summary->setObjectName(QStringLiteral("summary"));
        summary->setLabelFont(Typography::font(TextStyle::caption));
        summary->setTone(TextLabel::Tone::secondary);
        summary->setTabularDigits(true);
        summary->setMaxLines(0);
        texts->addWidget(title);
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        auto* date = new TextLabel(q(Fmt::dateTime(run.date)));
        date->setLabelFont(Typography::font(TextStyle::caption));
        date->setTone(TextLabel::Tone::secondary);
        date->setMaxLines(1);
        row->addWidget(date, 0, Qt::AlignVCenter);
        if (marked) {
            auto* eye = new SymbolView("eye", 13);
            eye->setObjectName(QStringLiteral("eye"));
            eye->setTone(TextLabel::Tone::secondary);
            row->addWidget(eye, 0, Qt::AlignVCenter);
        }
        for (auto* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || isDown()))
            p.fillRect(rect(), Theme::withOpacity(Theme::primary(palette()), isDown() ? 0.08 : 0.04));
        if (hasFocus()) ButtonStyle::paintFocusRing(p, QRectF(rect()), 6, palette());
    }
    void enterEvent(QEnterEvent* event) override {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

LoadHistoryList::LoadHistoryList(LoadTestModel& model, SaveDialog& saveDialog, QWidget* parent)
    : QWidget(parent), model_(model), saveDialog_(saveDialog), revealer_(new FileRevealer(this)) {
    reveal_ = [this](const std::filesystem::path& file, std::function<void(FileRevealer::Outcome)> done) {
        revealer_->reveal(file, std::move(done));
    };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    notices_ = new QVBoxLayout;
    notices_->setContentsMargins(0, 0, 0, 0);
    notices_->setSpacing(8);
    outer->addLayout(notices_);

    heading_ = new DisclosureToggle(QString(), "clock.arrow.circlepath", Typography::font(TextStyle::callout),
                                    TextLabel::Tone::secondary);
    heading_->setObjectName(QStringLiteral("historyHeading"));
    connect(heading_, &QToolButton::clicked, this, [this] { setExpanded(heading_->isChecked()); });
    outer->addWidget(heading_, 0, Qt::AlignLeft);

    content_ = new QWidget;
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    rows_ = new QVBoxLayout;
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    column->addLayout(rows_);
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 8, 0, 0);
    footer->addStretch(1);
    revealButton_ = new QPushButton(QStringLiteral("Mostrar na pasta"));
    revealButton_->setFont(Typography::font(TextStyle::caption));
    revealButton_->setToolTip(QString::fromStdString(historyFile().string()));
    ButtonStyle::apply(*revealButton_, ButtonStyle::Kind::link);
    connect(revealButton_, &QPushButton::clicked, this, &LoadHistoryList::revealFile);
    footer->addWidget(revealButton_);
    column->addLayout(footer);
    content_->hide();
    outer->addWidget(content_);

    auto& history = model_.history();
    for (auto* list : {&history.runsObservers(), &history.isLoadedObservers()})
        historyTokens_.emplace_back(list, list->add([this] { rebuild(); }));
    historyTokens_.emplace_back(&history.lastErrorObservers(),
                                history.lastErrorObservers().add([this] { rebuildNotices(); }));
    for (auto property : {LoadTestModel::Property::state, LoadTestModel::Property::lastSummary})
        modelTokens_.emplace_back(static_cast<int>(property), model_.observe(property, [this] { rebuild(); }));
    rebuild();
    history.loadIfNeeded();
}

LoadHistoryList::~LoadHistoryList() {
    for (auto& [list, token] : historyTokens_) list->remove(token);
    for (auto& [property, token] : modelTokens_)
        model_.removeObserver(static_cast<LoadTestModel::Property>(property), token);
}

std::filesystem::path LoadHistoryList::historyFile() const {
    return model_.history().folderURL() / LoadHistory::filename;
}

void LoadHistoryList::setExpanded(bool on) {
    expanded_ = on;
    heading_->setChecked(on);
    content_->setVisible(on);
}

const LoadRunSummary* LoadHistoryList::runAt(std::size_t line, const Uuid& id) const {
    // The lines follow the history, so a line's place is its run's; the id
    // checks that the history did not change under it.
    const auto& runs = model_.history().runs();
    return line < runs.size() && runs[line].id == id ? &runs[line] : nullptr;
}

void LoadHistoryList::rebuild() {
    const auto& runs = model_.history().runs();
    heading_->setText(q(Texts::heading(runs.size())));
    setExpanded(expanded_);
    detail::LayoutSweep::clear(rows_);
    lines_.clear();
    lineIds_.clear();
    marked_.reset();
    const auto& shown = model_.lastSummary();
    const bool idle = !model_.isRunning();
    const std::size_t count = std::min(runs.size(), Texts::shownRuns);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& run = runs[i];
        // Runs may share an id: the one shown is that run, not the first with its id.
        const bool marked = shown && !marked_ && shown->id == run.id && *shown == run;
        if (marked) marked_ = i;
        auto* line = new RunLine(run, marked, content_);
        line->setEnabled(idle);
        const Uuid id = run.id;
        connect(line, &QAbstractButton::clicked, this, [this, i, id] {
            if (const auto* run = runAt(i, id); run && !model_.isRunning()) model_.showSummary(*run);
        });
        connect(line, &QWidget::customContextMenuRequested, this, [this, i](const QPoint&) {
            if (auto* menu = menuFor(i)) menu->popup(QCursor::pos());
        });
        rows_->addWidget(line);
        rows_->addWidget(divider());
        lines_.push_back(line);
        lineIds_.push_back(id);
    }
    rebuildNotices();
}

QMenu* LoadHistoryList::menuFor(std::size_t line) {
    if (line >= lineIds_.size()) return nullptr;
    const Uuid id = lineIds_[line];
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(QStringLiteral("Exportar linha do tempo (CSV)…")), &QAction::triggered, this,
            [this, line, id] { exportRun(line, id, true); });
    connect(menu->addAction(QStringLiteral("Exportar resultado (JSON)…")), &QAction::triggered, this,
            [this, line, id] { exportRun(line, id, false); });
    menu->addSeparator();
    auto* remove = menu->addAction(QStringLiteral("Apagar do histórico"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this, line, id] { model_.history().deleteRun(line, id); });
    return menu;
}

void LoadHistoryList::exportRun(std::size_t line, const Uuid& id, bool csv) {
    const auto* run = runAt(line, id);
    if (!run) return;
    QPointer<LoadHistoryList> self(this);
    LoadExportSaver::save(saveDialog_, this, *run, csv ? LoadExportSaver::Format::csv : LoadExportSaver::Format::json,
                          [self](std::optional<std::string> error) {
                              if (!self) return;
                              self->exportError_ = std::move(error);
                              self->rebuildNotices();
                          });
}

void LoadHistoryList::revealFile() {
    const auto file = historyFile();
    QPointer<LoadHistoryList> self(this);
    reveal_(file, [self, file](FileRevealer::Outcome outcome) {
        if (!self) return;
        self->revealError_ = outcome == FileRevealer::Outcome::failed
                                 ? std::optional(FileRevealer::failureText(file).toStdString())
                                 : std::nullopt;
        self->rebuildNotices();
    });
}

void LoadHistoryList::rebuildNotices() {
    detail::LayoutSweep::clear(notices_);
    const auto add = [this](const QString& title, const std::optional<std::string>& message) {
        if (message) notices_->addWidget(new InlineNotice(NoticeKind::error, title, q(*message)));
    };
    add(QStringLiteral("Histórico"), model_.history().lastError());
    add(QStringLiteral("Exportação"), exportError_);
    add(QStringLiteral("Arquivo do histórico"), revealError_);
}

std::vector<std::string> LoadHistoryList::notices() const {
    std::vector<std::string> texts;
    for (int i = 0; i < notices_->count(); ++i)
        if (auto* notice = qobject_cast<InlineNotice*>(notices_->itemAt(i)->widget()))
            if (notice->messageLabel()) texts.push_back(notice->messageLabel()->text().toStdString());
    return texts;
}

}  // namespace kestrava
