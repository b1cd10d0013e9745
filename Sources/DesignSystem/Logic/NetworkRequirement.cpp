#include "DesignSystem/Logic/NetworkRequirement.hpp"

namespace kestrava {

std::optional<NetworkRequirement> NetworkRequirement::evaluate(const std::optional<NetInterface>& selected,
                                                               LocalNetworkAccess::Status localNetwork,
                                                               bool needsLocalNetwork) {
    if (selected && !selected->isConnected()) {
        return NetworkRequirement{
            NoticeKind::warning, selected->displayName + " sem conexão",
            selected->hasLink
                ? "Há link, mas a interface ainda não recebeu um endereço IPv4 (DHCP)."
                : "Conecte o cabo ou o Wi-Fi, ou escolha outra interface no seletor da barra de ferramentas.",
            std::nullopt, std::nullopt};
    }
    if (!selected)
        return NetworkRequirement{NoticeKind::warning, "Nenhuma interface de rede ativa",
                                  "Conecte o Wi-Fi ou um cabo de rede.", std::nullopt, std::nullopt};
    if (needsLocalNetwork && localNetwork == LocalNetworkAccess::Status::denied) {
        // On Linux the refusal comes from a security policy (AppArmor, SELinux,
        // a Flatpak sandbox), not from a per-app switch.
        return NetworkRequirement{
            NoticeKind::error, "O sistema está bloqueando o acesso à rede local",
            "Sem acesso à rede local, o Kestrava não consegue falar com os aparelhos da sua rede. Em "
            "Privacidade e Segurança (ou na política do AppArmor, do SELinux ou do Flatpak), libere o acesso à "
            "rede local para o Kestrava.",
            "Abrir Privacidade e Segurança", LocalNetworkAccess::settingsURL()};
    }
    return std::nullopt;
}

}  // namespace kestrava
