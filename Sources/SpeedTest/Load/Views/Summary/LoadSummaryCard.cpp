#include "SpeedTest/Load/Views/Summary/LoadSummaryCard.hpp"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Card.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/Logic/Feature.hpp"
#include "DesignSystem/Logic/QualityStyle.hpp"
#include "DesignSystem/Surfaces.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/SymbolView.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Theme.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadAnalysis/LoadNarrative.hpp"
#include "SpeedTest/Load/Views/LoadFindingsSection.hpp"
#include "SpeedTest/Load/Views/LoadNormalUsePanel.hpp"
#include "SpeedTest/Load/Views/LoadPathSection.hpp"
#include "SpeedTest/Load/Views/LoadScoreRing.hpp"
#include "SpeedTest/Load/Views/LoadSpeedTable.hpp"
#include "SpeedTest/Load/Views/LoadTintedButton.hpp"
#include "SpeedTest/Load/Views/LoadTipsSection.hpp"
#include "SpeedTest/Load/Views/LoadViewText.hpp"
#include "SpeedTest/Load/Views/Report/LoadReportSheet.hpp"
#include "SpeedTest/Load/Views/Summary/LoadExportMenu.hpp"
#include "SpeedTest/Load/Views/Summary/Logic/LoadSummaryTexts.hpp"
#include "SpeedTest/Map/PathMapViews/PathMapSection.hpp"

namespace kestrava {

namespace {

using Texts = LoadSummaryTexts;

QString q(const std::string& text) { return QString::fromStdString(text); }

RgbColor inkTint(Texts::Highlight::Ink ink) {
    switch (ink) {
    case Texts::Highlight::Ink::excellent: return QualityStyle::color(Quality::excellent);
    case Texts::Highlight::Ink::critical: return QualityStyle::color(Quality::critical);
    case Texts::Highlight::Ink::download:
    case Texts::Highlight::Ink::neutral: break;
    }
    return DS::Metric::download;
}

// The tile's wash of its colour, which its title reads on.
constexpr double highlightWash = 0.08;

// One highlight: title and symbol in its colour, the big value and its unit,
// on a faint fill of that colour.
class HighlightTile : public QWidget {
public:
    HighlightTile(Texts::Highlight h, QWidget* parent)
        : QWidget(parent), ink_(h.ink), color_(Theme::mark(inkTint(h.ink))) {
        // A missing value has no unit to read beside it.
        if (h.value == Fmt::missing) h.unit.reset();
        setObjectName(QStringLiteral("highlight"));
        setAccessibleName(q(h.title + " " + h.value + (h.unit ? " " + *h.unit : "")));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(4);
        auto* top = new QHBoxLayout;
        top->setSpacing(4);
        top->addWidget(new SymbolView(h.symbol, 13), 0, Qt::AlignVCenter);
        auto* title = new TextLabel(q(h.title));
        title->setLabelFont(Typography::font(TextStyle::subheadline, QFont::Medium));
        tint(*title);
        title->setMaxLines(0);
        top->addWidget(title, 1);
        column->addLayout(top);
        bottom_ = new QBoxLayout(QBoxLayout::LeftToRight);
        bottom_->setSpacing(4);
        value_ = new TextLabel(q(h.value));
        QFont big = Typography::system(26, QFont::DemiBold);
        value_->setLabelFont(big);
        value_->setTabularDigits(true);
        value_->setMaxLines(1);
        value_->setMinimumScaleFactor(0.6);
        bottom_->addWidget(value_, 0, Qt::AlignBaseline);
        if (h.unit) {
            unit_ = new TextLabel(q(*h.unit));
            unit_->setLabelFont(Typography::font(TextStyle::callout));
            unit_->setTone(TextLabel::Tone::secondary);
            unit_->setMaxLines(1);
            bottom_->addWidget(unit_, 1, Qt::AlignBaseline);
        } else {
            bottom_->addStretch(1);
        }
        column->addLayout(bottom_);
        for (auto* symbol : findChildren<SymbolView*>()) tint(*symbol);
    }
    // The tile's colour in the palette it is painted with.
    QColor color() const { return ink_ == Texts::Highlight::Ink::neutral ? Theme::secondary(palette()) : color_; }
    TextLabel* value() const { return value_; }

protected:
    // The unit goes under the value when both do not fit on one line.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (!unit_) return;
        const int room = width() - 24;
        const int needed = value_->sizeHint().width() + 4 + unit_->sizeHint().width();
        const auto direction = needed > room ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
        if (bottom_->direction() != direction) bottom_->setDirection(direction);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(color(), highlightWash));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    // The tile's colour reads as text through its variant for the tile's wash, at paint time.
    template <typename Label>
    void tint(Label& label) const {
        if (ink_ == Texts::Highlight::Ink::neutral)
            label.setTone(TextLabel::Tone::secondary);
        else
            label.setTint(inkTint(ink_), highlightWash);
    }
    Texts::Highlight::Ink ink_;
    QColor color_;
    QBoxLayout* bottom_;
    TextLabel* value_;
    TextLabel* unit_ = nullptr;
};

// The speed table's box on the inset background.
class InsetBox : public QWidget {
public:
    InsetBox(QWidget* content, QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Surfaces::paintInsetBackground(p, QRectF(rect()), 10, palette());
    }
};

QWidget* note(const std::string& symbol, const std::string& text, TextStyle style, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new SymbolView(symbol, 12);
    icon->setTone(TextLabel::Tone::secondary);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(new LoadViewText(q(text), style, QFont::Normal, row, LoadViewText::Tone::secondary), 1);
    return row;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

LoadSummaryCard::LoadSummaryCard(LoadRunSummary summary, bool isFromHistory, LoadReportServices services,
                                 QWidget* parent)
    : QWidget(parent),
      summary_(std::move(summary)),
      analysis_(LoadAnalysis::analyze(summary_)),
      isFromHistory_(isFromHistory),
      services_(std::move(services)) {
    auto* accessory = new QWidget;
    auto* header = new QHBoxLayout(accessory);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(8);
    date_ = new TextLabel(q(Texts::date(summary_, isFromHistory_, std::chrono::system_clock::now())));
    date_->setLabelFont(Typography::font(TextStyle::caption));
    date_->setTone(TextLabel::Tone::secondary);
    date_->setMaxLines(1);
    header->addWidget(date_, 0, Qt::AlignVCenter);
    exportMenu_ = new LoadExportMenu(summary_, services_.saveDialog);
    exportMenu_->onOutcome([this](std::optional<std::string> error) { setExportError(std::move(error)); });
    header->addWidget(exportMenu_, 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new Card(q(Texts::title(isFromHistory_)), std::string("flag.checkered"), 16, accessory);
    outer->addWidget(card_);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    card_->addContent(content);

    notices_ = new QVBoxLayout;
    notices_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(notices_);

    // 1. Score block.
    auto* score = new QHBoxLayout;
    score->setSpacing(24);
    // A run stopped during calibration has no score: a ring would show a
    // placeholder 0 in the worst grade's colour.
    if (analysis_.graded) {
        ring_ = new LoadScoreRing(analysis_.score, analysis_.grade, 132, q(Texts::ringLabel(analysis_)));
        score->addWidget(ring_, 0, Qt::AlignTop);
    }
    auto* words = new QVBoxLayout;
    words->setSpacing(8);
    auto* grade = new TextLabel(q(Texts::gradeLine(analysis_)));
    grade->setObjectName(QStringLiteral("gradeLine"));
    grade->setMaxLines(0);
    grade->setLabelFont(Typography::font(TextStyle::title2, QFont::Bold));
    if (analysis_.graded) grade->setQuality(quality(analysis_.grade));
    words->addWidget(grade);
    words->addWidget(new LoadViewText(q(analysis_.verdict), TextStyle::callout, QFont::Normal, content));
    words->addWidget(new LoadViewText(q(LoadNarrative::headline(summary_, analysis_)), TextStyle::callout,
                                      QFont::Normal, content, LoadViewText::Tone::secondary));
    words->addSpacing(4);
    reportButton_ = new QPushButton(QStringLiteral("Emitir laudo…"));
    reportButton_->setIcon(QIcon(SymbolIcon::pixmap("doc.richtext", Qt::white, 14, devicePixelRatioF())));
    reportButton_->setToolTip(QStringLiteral("Laudo em PDF com a sua identidade visual"));
    LoadTintedButton::apply(*reportButton_);
    connect(reportButton_, &QPushButton::clicked, this, &LoadSummaryCard::showReportSheet);
    words->addWidget(reportButton_, 0, Qt::AlignLeft);
    words->addStretch(1);
    score->addLayout(words, 1);
    column->addLayout(score);

    // 2. Highlights, sharing the width equally.
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (const auto& h : Texts::highlights(summary_, analysis_)) tiles->addWidget(new HighlightTile(h, content), 1);
    column->addLayout(tiles);

    // 3, 4. Notes on the rupture and the stress.
    if (const auto text = Texts::breakingNote(analysis_))
        column->addWidget(note("info.circle", *text, TextStyle::callout, content));
    if (analysis_.stressContext)
        column->addWidget(note("flame", *analysis_.stressContext, TextStyle::caption, content));

    // 5 to 8.
    column->addWidget(new LoadNormalUsePanel(analysis_.normalUse, content));
    if (!analysis_.rates.empty()) column->addWidget(new InsetBox(new LoadSpeedTable(analysis_.rates), content));
    if (analysis_.path) column->addWidget(new LoadPathSection(*analysis_.path, content));
    if (summary_.pathMap) column->addWidget(new PathMapSection(*summary_.pathMap, false, false, content));

    // 9 to 12.
    column->addWidget(divider(content));
    column->addWidget(new LoadFindingsSection(analysis_, content));
    column->addWidget(new LoadTipsSection(LoadAnalysis::prioritizedTips(analysis_.tipTriggers, 2, 10), content));
    column->addWidget(divider(content));

    // 13. The figures grid.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    int line = 0;
    for (const auto& row : Texts::rows(summary_, analysis_)) {
        auto* label =
            new LoadViewText(q(row.label), TextStyle::callout, QFont::Normal, content, LoadViewText::Tone::secondary);
        label->setWordWrap(false);
        auto* value = new LoadViewText(LoadViewText::keepingFiguresWhole(q(row.value)), TextStyle::callout,
                                       QFont::Normal, content);
        value->setObjectName(q("figure:" + row.label));
        grid->addWidget(label, line, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(value, line, 1, Qt::AlignTop);
        ++line;
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
}

// The sheet goes with the card that presented it.
LoadSummaryCard::~LoadSummaryCard() { delete sheet_.data(); }

void LoadSummaryCard::showReportSheet() {
    if (sheet_) {
        sheet_->raise();
        sheet_->activateWindow();
        return;
    }
    sheet_ = new LoadReportSheet(summary_, analysis_, services_, window());
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    // The keyboard goes back to the button that opened the sheet.
    connect(sheet_, &QDialog::finished, this, [this] {
        window()->activateWindow();
        reportButton_->setFocus(Qt::OtherFocusReason);
    });
    sheet_->open();
}

bool LoadSummaryCard::showsReportSheet() const { return sheet_ && sheet_->isVisible(); }

void LoadSummaryCard::setExportError(std::optional<std::string> error) {
    exportError_ = std::move(error);
    while (auto* item = notices_->takeAt(0)) {
        if (auto* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (exportError_)
        notices_->addWidget(new InlineNotice(NoticeKind::error, QStringLiteral("Exportação"), q(*exportError_)));
}

}  // namespace kestrava
