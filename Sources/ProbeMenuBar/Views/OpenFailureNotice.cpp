#include "ProbeMenuBar/Views/OpenFailureNotice.hpp"

#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/LayoutSweep.hpp"
#include "ProbeMenuBar/Views/CommandList.hpp"

#include <QVBoxLayout>

namespace kestrava {
using detail::LayoutSweep;

OpenFailureNotice::OpenFailureNotice(std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    commands_ = new CommandList(this);
    layout->addWidget(commands_);
    setVisible(false);
}

void OpenFailureNotice::present(const Failure& failure, const std::vector<std::string>& commands) {
    commands_->setCommands(failure ? commands : std::vector<std::string>{});
    if (failure == shown_ && (notice_ != nullptr) == failure.has_value()) return;
    shown_ = failure;
    LayoutSweep::retire(std::exchange(notice_, nullptr));
    if (failure) {
        notice_ = new InlineNotice(
            InlineNotice::Kind::warning, QString::fromStdString(failure->first),
            QString::fromStdString(failure->second), QStringLiteral("Fechar"),
            [this] {
                if (dismiss_) dismiss_();
            },
            this);
        static_cast<QVBoxLayout*>(layout())->insertWidget(0, notice_);
    }
    setVisible(notice_ != nullptr);
}

}  // namespace kestrava
