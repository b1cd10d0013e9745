#include "ProbeMenuBar/Permissions/LocalNetworkState.hpp"

namespace kestrava {

const std::string& LocalNetworkState::installationSentence() {
    static const std::string sentence =
        " Instale o Kestrava Probe (em /usr ou /opt) para que a política de segurança o reconheça.";
    return sentence;
}

std::string LocalNetworkState::title() const {
    switch (value) {
    case Value::granted: return "Rede Local permitida";
    case Value::denied: return "Rede Local negada para o Kestrava Probe";
    case Value::waiting: return "Responda ao pedido de Rede Local";
    case Value::unknown: break;
    }
    return "Rede Local ainda não confirmada";
}

std::string LocalNetworkState::message() const {
    std::string text;
    switch (value) {
    case Value::granted: return "O Probe responde ao eco de latência e à descoberta do Kestrava.";
    case Value::denied:
        text =
            "Sem ela, o sistema não deixa o Probe responder ao eco UDP nem à descoberta. Em Privacidade e "
            "Segurança (ou na política do AppArmor, do SELinux ou do Flatpak), libere o acesso à rede local "
            "para o Kestrava Probe.";
        break;
    case Value::waiting:
        text =
            "O sistema ainda não confirmou se o Kestrava Probe pode se comunicar com dispositivos da rede "
            "local: se aparecer um pedido de permissão, clique em Permitir.";
        break;
    case Value::unknown:
        text =
            "Sem uma rede local ativa para conferir agora. Se o eco UDP falhar, em Privacidade e Segurança (ou "
            "na política do AppArmor, do SELinux ou do Flatpak) libere o acesso à rede local para o Kestrava "
            "Probe.";
        break;
    }
    if (!isInApplications) text += installationSentence();
    return text;
}

LocalNetworkState::Value LocalNetworkState::derive(std::optional<LocalNetworkAccess::Status> system,
                                                   std::optional<Date> lastRefusalAt, bool prompted,
                                                   Date now) noexcept {
    if (system == LocalNetworkAccess::Status::granted) return Value::granted;
    if (system == LocalNetworkAccess::Status::denied) return Value::denied;
    if (lastRefusalAt && now - *lastRefusalAt < recentRefusal) return Value::denied;
    return prompted ? Value::waiting : Value::unknown;
}

std::string_view LocalNetworkState::rawValue(Value value) noexcept {
    switch (value) {
    case Value::granted: return "granted";
    case Value::denied: return "denied";
    case Value::waiting: return "waiting";
    case Value::unknown: break;
    }
    return "unknown";
}

}  // namespace kestrava
