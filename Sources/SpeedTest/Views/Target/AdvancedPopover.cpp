#include "SpeedTest/Views/Target/AdvancedPopover.hpp"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/ReadingOrder.hpp"
#include "DesignSystem/TextLabel.hpp"
#include "DesignSystem/Typography.hpp"
#include "SpeedTest/Model/LAN/LANSpeedModel.hpp"
#include "SpeedTest/Views/Target/AdvancedTargetSection.hpp"
#include "SpeedTest/Views/Target/ModelWatch.hpp"

namespace kestrava {

AdvancedPopover::AdvancedPopover(LANSpeedModel& model, std::vector<HostSuggestion> suggestions,
                                 std::optional<NetworkContext> context, std::function<void()> start, QWidget* anchor)
    : Popover(anchor), model_(model) {
    // The look of the window it hangs from, light or dark.
    setAttribute(Qt::WA_WindowPropagation);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls; the area follows the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(scroll);
    body_ = body;
    // A line that appears or goes (status, issue, more devices) changes the
    // height the popover needs while it is open.
    body->installEventFilter(this);
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = new TextLabel(QStringLiteral("Outro alvo"), body);
    title->setLabelFont(Typography::font(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    useDiscovered_ = new QPushButton(QStringLiteral("Usar os Probes da rede"), body);
    ButtonStyle::apply(*useDiscovered_, ButtonStyle::Kind::link);
    header->addWidget(useDiscovered_);
    // The popover's default action, in the design's prominent look (Return: keyPressEvent).
    done_ = new QPushButton(QStringLiteral("Pronto"), body);
    ButtonStyle::apply(*done_, ButtonStyle::Kind::prominent);
    header->addWidget(done_);
    column->addLayout(header);
    section_ = new AdvancedTargetSection(model_, std::move(suggestions), std::move(context), std::move(start), body);
    column->addWidget(section_);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    setFixedWidth(fixedWidth);

    connect(done_, &QPushButton::clicked, this, [this] { close(); });
    connect(useDiscovered_, &QPushButton::clicked, this, [this] {
        model_.setTargetMode(LANTargetMode::discovered, true);
        close();
    });
    connect(this, &Popover::closed, this, [this] { model_.setShowsAdvanced(false); });
    using P = LANSpeedModel::Property;
    watch_ =
        std::make_unique<ModelWatch>(model_, std::initializer_list<P>{P::targetMode, P::probes}, [this] { refresh(); });
    refresh();
}

AdvancedPopover::~AdvancedPopover() = default;

void AdvancedPopover::refresh() {
    useDiscovered_->setVisible(model_.targetMode() != LANTargetMode::discovered && !model_.probes().empty());
}

void AdvancedPopover::open() {
    section_->reset();
    ReadingOrder::apply(*this);
    fitToScreen();
    present();
    setFocus(Qt::PopupFocusReason);
}

void AdvancedPopover::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        Popover::keyPressEvent(event);
        return;
    }
    // As in a dialog: a field has started the test already, a focused button
    // is pressed, and anywhere else Return is "Pronto".
    QWidget* focus = focusWidget();
    if (focus && isAncestorOf(focus)) {
        if (qobject_cast<QLineEdit*>(focus)) return;
        if (auto* button = qobject_cast<QPushButton*>(focus); button && button->isEnabled()) {
            button->click();
            return;
        }
    }
    done_->click();
}

bool AdvancedPopover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::LayoutRequest && isVisible() && !refitPending_) {
        refitPending_ = true;
        QTimer::singleShot(0, this, [this] {
            refitPending_ = false;
            if (isVisible()) fitToScreen();
        });
    }
    return Popover::eventFilter(watched, event);
}

void AdvancedPopover::fitToScreen() {
    // Taller than the screen: the body scrolls.
    const QScreen* screen =
        parentWidget() && parentWidget()->screen() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().height() - 16 : 800;
    auto* scroll = findChild<QScrollArea*>();
    const int wanted = scroll->widget()->sizeHint().height() + 2;
    const int height = std::min(wanted, room);
    if (height == this->height() && maximumHeight() == height) return;
    setFixedHeight(height);
    if (isVisible()) place();
}

}  // namespace kestrava
