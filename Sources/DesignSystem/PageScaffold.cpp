#include "DesignSystem/PageScaffold.hpp"

#include "DesignSystem/Logic/DesignTokens.hpp"
#include "DesignSystem/PageHeader.hpp"
#include "DesignSystem/Theme.hpp"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestrava {

// Softens content that scrolls under the top edge instead of cutting it hard.
class PageScaffold::EdgeFade : public QWidget {
public:
    using QWidget::QWidget;
    static constexpr int depth = 14;
    bool scrolled = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!scrolled) return;
        QPainter p(this);
        QColor base = Theme::windowBackground(palette());
        QColor clear = base;
        clear.setAlphaF(0);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, base);
        g.setColorAt(1, clear);
        p.fillRect(rect(), g);
    }
};

PageScaffold::PageScaffold(Feature feature, const std::optional<QString>& title, const std::optional<QString>& subtitle,
                           QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);

    auto* page = new QWidget;
    page->setBackgroundRole(QPalette::Window);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    centring->setSpacing(0);
    column_ = new QWidget(page);
    column_->setMaximumWidth(static_cast<int>(DS::contentMaxWidth));
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    centring->addWidget(column_, 1);
    centring->addStretch(0);

    stack_ = new QVBoxLayout(column_);
    stack_->setSpacing(static_cast<int>(DS::Space::xl));
    stack_->setContentsMargins(static_cast<int>(DS::Space::xl), static_cast<int>(DS::Space::l),
                               static_cast<int>(DS::Space::xl), static_cast<int>(DS::Space::xxl));
    stack_->setAlignment(Qt::AlignTop);
    header_ = new PageHeader(feature, title, subtitle, column_);
    stack_->addWidget(header_);
    setWidget(page);

    setWindowTitle(PageHeader::titleText(feature, title));
    fade_ = new EdgeFade(this);
    fade_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeFade();
}

void PageScaffold::addAction(QWidget* action) { header_->addAction(action); }

void PageScaffold::addContent(QWidget* view) {
    view->setParent(column_);
    stack_->addWidget(view);
}

void PageScaffold::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    placeFade();
}

void PageScaffold::scrollContentsBy(int dx, int dy) {
    QScrollArea::scrollContentsBy(dx, dy);
    fade_->scrolled = verticalScrollBar()->value() > 0;
    fade_->update();
}

void PageScaffold::placeFade() {
    QRect vp = viewport()->geometry();
    fade_->setGeometry(vp.left(), vp.top(), vp.width(), EdgeFade::depth);
    fade_->raise();
}

}  // namespace kestrava
