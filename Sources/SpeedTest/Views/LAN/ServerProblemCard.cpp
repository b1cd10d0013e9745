#include "SpeedTest/Views/LAN/ServerProblemCard.hpp"

#include <QPushButton>
#include <QVBoxLayout>

#include "DesignSystem/ButtonStyle.hpp"
#include "DesignSystem/InlineNotice.hpp"
#include "DesignSystem/NetworkRequirementNotice.hpp"
#include "DesignSystem/Typography.hpp"
#include "LanCore/Interfaces/SystemSettings.hpp"
#include "SpeedTest/Views/LAN/Logic/ProblemCardRules.hpp"
#include "SpeedTest/Views/LAN/Logic/ServerSetupText.hpp"
#include "SpeedTest/Views/LAN/SetupHelpBlock.hpp"

namespace kestrava {

ServerProblemCard::ServerProblemCard(const OpenSpeedTestProblem& problem, std::function<void()> retry,
                                     SettingsOpener openSettings, ServerSetupHelp::LinkOpener openLink, QWidget* parent)
    : QWidget(parent), opener_(std::move(openSettings)) {
    if (!opener_) opener_ = [](const std::string& url) { return NetworkRequirementNotice::openSettingsPage(url); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    notice_ = new InlineNotice(ProblemCardRules::noticeKind(problem.kind), QString::fromStdString(problem.title),
                               QString::fromStdString(problem.message), QStringLiteral("Tentar de novo"),
                               std::move(retry), this);
    column->addWidget(notice_);
    if (problem.suggestsInstall()) {
        help_ = new ServerSetupHelp(std::move(openLink));
        column->addWidget(new SetupHelpBlock(QString::fromUtf8(ServerSetupText::cardTitle), help_, this));
    }
    if (ProblemCardRules::offersNetworkSettings(problem.kind)) {
        // Linux desktops have no page for a per-app local network switch: the
        // network settings are where this computer's side can be checked. The
        // button acts on what the notice says, so it stands in it.
        settings_ = new QPushButton(QString::fromUtf8(settingsTitle));
        settings_->setFont(Typography::font(TextStyle::callout));
        ButtonStyle::apply(*settings_, ButtonStyle::Kind::bordered);
        notice_->addAccessory(settings_);
        connect(settings_, &QPushButton::clicked, this, [this] { openNetworkSettings(); });
    }
}

const std::string& ServerProblemCard::settingsPage(std::optional<InterfaceKind> kind) {
    return kind == InterfaceKind::wifi ? SystemSettings::wifi() : SystemSettings::wiredNetwork();
}

void ServerProblemCard::openNetworkSettings() {
    if (opener_(settingsPage(kind_)) || failure_) return;
    failure_ =
        new InlineNotice(InlineNotice::Kind::info, QStringLiteral("Não foi possível abrir as configurações de rede"),
                         QStringLiteral("Nenhum painel de rede foi encontrado (gnome-control-center, systemsettings ou "
                                        "nm-connection-editor). Confira a conexão pelo menu da área de trabalho."),
                         std::nullopt, {}, this);
    static_cast<QVBoxLayout*>(layout())->addWidget(failure_);
}

}  // namespace kestrava
