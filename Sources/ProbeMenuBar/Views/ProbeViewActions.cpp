#include "ProbeMenuBar/Views/ProbeViewActions.hpp"

#include "ProbeMenuBar/Model/ProbeAppModel.hpp"

namespace kestrava {

ProbeViewActions ProbeViewActions::of(ProbeAppModel& model) {
    ProbeAppModel* m = &model;
    ProbeViewActions actions;
    actions.menuOpened = [m] { m->menuOpened(); };
    actions.stopLoad = [m] { m->stopLoad(); };
    actions.perform = [m](ProbeAppIssue::Action action) { m->perform(action); };
    actions.setLoginItem = [m](bool on) { m->setLoginItem(on); };
    actions.openLog = [m] { m->openLog(); };
    actions.showAbout = [m] { m->showAbout(); };
    actions.quit = [m] { m->quit(); };
    actions.retryServer = [m] { m->retryServer(); };
    actions.checkLocalNetwork = [m](bool prompt) { m->checkLocalNetwork(prompt); };
    actions.requestLocalNetwork = [m] { m->requestLocalNetwork(); };
    actions.verifyFirewall = [m] { m->verifyFirewall(); };
    actions.openPrivacySettings = [m] { m->openPrivacySettings(); };
    actions.openNetworkSettings = [m] { m->openNetworkSettings(); };
    actions.verifyLocalNetwork = [m] { m->verifyLocalNetwork(); };
    actions.openFirewallSettings = [m] { m->openFirewallSettings(); };
    actions.openLoginItemsSettings = [m] { m->openLoginItemsSettings(); };
    actions.revealInstallation = [m] { m->perform(ProbeAppIssue::Action::revealInFinder); };
    actions.completeWelcome = [m] { m->completeWelcome(); };
    actions.dismissOpenFailure = [m] { m->dismissOpenFailure(); };
    return actions;
}

}  // namespace kestrava
