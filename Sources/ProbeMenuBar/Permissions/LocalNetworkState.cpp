#include "ProbeMenuBar/Permissions/LocalNetworkState.hpp"

namespace kestrava {

const std::string& LocalNetworkState::installationSentence() {
    static const std::string sentence =
        " Instale o Kestrava Probe (em /usr ou /opt) para que a política de segurança o reconheça.";
    return sentence;
}

std::string LocalNetworkState::title() const {
    switch (value) {
    case Value::granted: return "Rede local conectada";
    case Value::denied: return "Rede local bloqueada para o Kestrava Probe";
    case Value::waiting: return "Rede local sem confirmação";
    case Value::unknown: break;
    }
    return "Sem rede local";
}

std::string LocalNetworkState::message() const {
    std::string text;
    switch (value) {
    case Value::granted:
        return "Este computador tem um endereço na rede local, e o Probe responde nela ao eco de latência e à "
               "descoberta do Kestrava.";
    case Value::denied:
        text =
            "O sistema recusou o envio UDP do Probe na rede local: sem ele, o Probe não responde ao eco UDP nem à "
            "descoberta. Confira as regras de saída do firewall e a política do AppArmor, do SELinux ou do "
            "Flatpak.";
        break;
    case Value::waiting:
        text = "O Probe ainda não confirmou que responde na rede local. Clique em Verificar de novo.";
        break;
    case Value::unknown:
        text =
            "Este computador não tem endereço IPv4 numa rede local agora: conecte o cabo ou o Wi-Fi. O Probe passa a "
            "responder assim que houver um endereço.";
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
