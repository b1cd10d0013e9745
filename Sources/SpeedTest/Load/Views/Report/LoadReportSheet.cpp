#include "SpeedTest/Load/Views/Report/LoadReportSheet.hpp"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QVBoxLayout>

#include "DesignSystem/ActivitySpinner.hpp"
#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/Desktop/SaveDialog.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/SymbolIcon.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Storage/SettingsKeys.hpp"
#include "Platform/UserDefaults.hpp"
#include "SpeedTest/Load/Export/LoadExport.hpp"
#include "SpeedTest/Load/Views/LoadScoreRing.hpp"
#include "SpeedTest/Load/Views/LoadTintedButton.hpp"
#include "SpeedTest/Load/Views/Report/FileOpener.hpp"
#include "SpeedTest/Load/Views/Report/Logic/LoadReportFileName.hpp"

namespace kestrava {

namespace {

const std::string technicianKey{SettingsKeys::technicianName};

QString q(const std::string& text) { return QString::fromStdString(text); }

// A kept field: shows the stored text and stores every edit at once.
QLineEdit* keptField(UserDefaults& defaults, const std::string& key, const QString& prompt) {
    auto* field = new QLineEdit(q(defaults.string(key).value_or("")));
    field->setPlaceholderText(prompt);
    field->setClearButtonEnabled(true);
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [&defaults, key](const QString& text) { defaults.set(key, text.toStdString()); });
    return field;
}

bool isEnter(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

}  // namespace

LoadReportSheet::LoadReportSheet(LoadRunSummary summary, LoadAnalysis analysis, LoadReportServices services,
                                 QWidget* parent)
    : QDialog(parent), summary_(std::move(summary)), analysis_(std::move(analysis)), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("Laudo do teste de carga"));
    setWindowModality(Qt::WindowModal);
    // Light or dark like the window it belongs to.
    setAttribute(Qt::WA_WindowPropagation);
    setFixedWidth(520);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // A run stopped during calibration has no score to ring.
    if (analysis_.graded)
        header->addWidget(new LoadScoreRing(analysis_.score, analysis_.grade, 64, QStringLiteral("estabilidade")), 0,
                          Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new TextLabel(QStringLiteral("Laudo do teste de carga"));
    title->setLabelFont(Typography::font(TextStyle::title3, QFont::Bold));
    auto* subtitle = new TextLabel(
        QStringLiteral("PDF em A4 com a sua identidade: cabeçalho, resumo com a nota, análise, números e gráficos."));
    subtitle->setLabelFont(Typography::font(TextStyle::callout));
    subtitle->setTone(TextLabel::Tone::secondary);
    subtitle->setMaxLines(0);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column_->addLayout(header);

    auto& defaults = services_.defaults;
    client_ = keptField(defaults, clientKey, QStringLiteral("Nome do cliente (opcional)"));
    location_ =
        keptField(defaults, locationKey,
                  summary_.interface ? q(*summary_.interface) : QStringLiteral("Endereço ou ambiente (opcional)"));
    technician_ = keptField(defaults, technicianKey, q(LoadReportIdentity::standard().name));
    notes_ = new QPlainTextEdit;
    notes_->setPlaceholderText(QStringLiteral("Aparecem num quadro no fim do laudo (opcional)"));
    notes_->setTabChangesFocus(true);
    notes_->installEventFilter(this);
    connect(notes_, &QPlainTextEdit::textChanged, this, &LoadReportSheet::fitNotes);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->addRow(QStringLiteral("Cliente"), client_);
    form->addRow(QStringLiteral("Local"), location_);
    form->addRow(QStringLiteral("Equipe técnica"), technician_);
    form->addRow(QStringLiteral("Observações"), notes_);
    column_->addLayout(form);
    fitNotes();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new QPushButton(QStringLiteral("Cancelar"));
    cancelButton_->setAutoDefault(false);
    ButtonStyle::apply(*cancelButton_, ButtonStyle::Kind::bordered);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    saveButton_ = new QPushButton(QStringLiteral("Salvar o laudo…"));
    saveButton_->setDefault(true);
    saveButton_->setIcon(QIcon(SymbolIcon::pixmap("square.and.arrow.down", Qt::white, 14, devicePixelRatioF())));
    LoadTintedButton::apply(*saveButton_);
    connect(saveButton_, &QPushButton::clicked, this, &LoadReportSheet::save);
    // The progress shows over the button while the report is made; a sibling,
    // since the button's style watches its children.
    spinner_ = new ActivitySpinner(16, this);
    spinner_->hide();
    saveButton_->installEventFilter(this);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(saveButton_);
    column_->addLayout(buttons);
    fitHeight();

    for (const auto& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (!working_) save();
        });
    }
}

LoadReportSheet::~LoadReportSheet() = default;

std::string LoadReportSheet::fileName() const {
    return LoadReportFileName::make(summary_, client_->text().toStdString());
}

bool LoadReportSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == saveButton_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) placeSpinner();
    // Ctrl+Return in the notes saves; a plain Return adds a line there.
    if (watched == notes_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto& key = static_cast<QKeyEvent&>(*event);
        if (isEnter(key) && (key.modifiers() & Qt::ControlModifier)) {
            if (event->type() == QEvent::KeyPress && !working_) save();
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void LoadReportSheet::fitNotes() {
    const QFontMetrics metrics(notes_->font());
    int lines = 0;
    for (auto block = notes_->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, 3, 6);
    const int frame = 2 * notes_->frameWidth() + static_cast<int>(2 * notes_->document()->documentMargin());
    notes_->setFixedHeight(shown * metrics.lineSpacing() + frame);
}

// As high as the content wants at the fixed width.
void LoadReportSheet::fitHeight() {
    column_->activate();
    const int height = column_->hasHeightForWidth() ? column_->totalHeightForWidth(width()) : sizeHint().height();
    resize(width(), std::max(height, column_->totalMinimumSize().height()));
}

void LoadReportSheet::setWorking(bool on) {
    working_ = on;
    saveButton_->setEnabled(!on);
    saveButton_->setText(on ? QString() : QStringLiteral("Salvar o laudo…"));
    saveButton_->setIcon(on ? QIcon()
                            : QIcon(SymbolIcon::pixmap("square.and.arrow.down", Qt::white, 14, devicePixelRatioF())));
    placeSpinner();
    spinner_->setVisible(on);
}

void LoadReportSheet::placeSpinner() {
    spinner_->move(saveButton_->geometry().center() - spinner_->rect().center());
    spinner_->raise();
}

void LoadReportSheet::setError(std::optional<std::string> error) {
    error_ = std::move(error);
    if (notice_) {
        notice_->hide();
        notice_->deleteLater();
        notice_ = nullptr;
    }
    if (!error_) {
        fitHeight();
        return;
    }
    notice_ = new InlineNotice(NoticeKind::error, QStringLiteral("O laudo não foi gerado"), q(*error_));
    column_->insertWidget(column_->count() - 1, notice_);
    fitHeight();
}

void LoadReportSheet::save() {
    if (working_) return;
    setError(std::nullopt);
    setWorking(true);
    const LoadReportInfo info{client_->text().toStdString(), location_->text().toStdString(),
                              technician_->text().toStdString(), notes_->toPlainText().toStdString()};
    QPointer<LoadReportSheet> self(this);
    services_.maker(summary_, analysis_, info, LoadReportIdentity::standard(), this,
                    [self](LoadReportServices::Result result) {
                        if (self) self->made(std::move(result));
                    });
}

void LoadReportSheet::made(LoadReportServices::Result result) {
    // Cancelled while the report was made: it is dropped, no dialog opens.
    if (!isVisible()) {
        setWorking(false);
        return;
    }
    if (const auto* failure = std::get_if<LoadReportError>(&result)) {
        setError(failure->description());
        setWorking(false);
        return;
    }
    const QByteArray pdf = std::get<QByteArray>(std::move(result));
    const SaveDialog::Request request{QStringLiteral("Salvar o laudo"), QString(), q(fileName()),
                                      QStringLiteral("Documento PDF (*.pdf)"), QStringLiteral("pdf")};
    QPointer<LoadReportSheet> self(this);
    services_.saveDialog.ask(this, request, [self, pdf](std::optional<std::filesystem::path> path) {
        if (!self) return;
        if (path) self->write(pdf, *path);
        if (self) self->setWorking(false);
    });
}

void LoadReportSheet::write(const QByteArray& pdf, const std::filesystem::path& path) {
    if (auto failure =
            LoadExport::write(path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())))) {
        setError(std::move(failure));
        return;
    }
    services_.opener.open(path);
    setWorking(false);
    accept();
}

}  // namespace kestrava
