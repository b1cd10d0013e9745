#include "DesignSystem/NetworkRequirementNotice.hpp"

#include "DesignSystem/InlineNotice.hpp"
#include "LanCore/Interfaces/InterfaceMonitor.hpp"
#include "LanCore/Interfaces/NetworkSelection.hpp"
#include "LanCore/Interfaces/SystemSettings.hpp"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QVBoxLayout>

namespace kestrava {

bool NetworkRequirementNotice::openSettingsPage(const std::string& url) {
    for (const auto& command : SystemSettings::commands(url)) {
        if (command.empty()) continue;
        QString program = QStandardPaths::findExecutable(QString::fromStdString(command.front()));
        if (program.isEmpty()) continue;
        QStringList arguments;
        for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
        if (QProcess::startDetached(program, arguments)) return true;
    }
    return false;
}

NetworkRequirementNotice::NetworkRequirementNotice(NetworkSelection& selection, bool needsLocalNetwork, QWidget* parent)
    : NetworkRequirementNotice(
          selection, needsLocalNetwork, [](const std::string& url) { openSettingsPage(url); }, parent) {}

NetworkRequirementNotice::NetworkRequirementNotice(NetworkSelection& selection, bool needsLocalNetwork, Opener opener,
                                                   QWidget* parent)
    : QWidget(parent), selection_(selection), needsLocalNetwork_(needsLocalNetwork), opener_(std::move(opener)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    selectedToken_ = selection_.observeSelectedName([this] { refresh(); });
    localToken_ = selection_.observeLocalNetwork([this] { refresh(); });
    interfacesToken_ = selection_.monitor().observeInterfaces([this] { refresh(); });
    refresh();
}

NetworkRequirementNotice::~NetworkRequirementNotice() {
    selection_.removeObserver(selectedToken_);
    selection_.removeObserver(localToken_);
    selection_.monitor().removeObserver(interfacesToken_);
}

void NetworkRequirementNotice::refresh() {
    auto next = NetworkRequirement::evaluate(selection_.selected(), selection_.localNetwork(), needsLocalNetwork_);
    if (next == requirement_ && (notice_ != nullptr) == next.has_value()) return;
    requirement_ = std::move(next);
    if (notice_) {
        layout()->removeWidget(notice_);
        notice_->deleteLater();
        notice_->hide();
        notice_ = nullptr;
    }
    if (requirement_) {
        std::function<void()> action;
        if (requirement_->actionURL) {
            std::string url = *requirement_->actionURL;
            action = [this, url] {
                if (opener_) opener_(url);
            };
        }
        std::optional<QString> actionTitle;
        if (requirement_->actionTitle) actionTitle = QString::fromStdString(*requirement_->actionTitle);
        notice_ = new InlineNotice(requirement_->kind, QString::fromStdString(requirement_->title),
                                   QString::fromStdString(requirement_->message), actionTitle, action, this);
        layout()->addWidget(notice_);
    }
    // Nothing to say: no space taken.
    setVisible(requirement_.has_value());
    updateGeometry();
}

}  // namespace kestrava
