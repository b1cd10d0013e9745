#pragma once
#include <array>

namespace kestrava {

// The guide for preparing an OpenSpeedTest server on another machine.
struct ServerSetupText {
    ServerSetupText() = delete;

    static constexpr const char* intro =
        "O alvo é outra máquina da rede rodando o OpenSpeedTest-Server (gratuito, para Windows, macOS, Linux, "
        "Android, iOS e Docker). Ele responde na porta 3000.";
    static constexpr std::array<const char*, 3> steps{
        "Na máquina alvo, instale e abra o OpenSpeedTest-Server.",
        "Ou, num servidor com Docker, rode:",
        "Libere a porta 3000/TCP no firewall da máquina alvo e digite acima o final do IP dela.",
    };
    // Shown and copied as it stands; never run here.
    static constexpr const char* dockerCommand =
        "docker run --restart=unless-stopped --name openspeedtest -d -p 3000:3000 -p 3001:3001 openspeedtest/latest";
    // Shown without a scheme, opened over HTTPS.
    static constexpr const char* downloadPage = "openspeedtest.com";
    static constexpr const char* imageSource = "github.com/openspeedtest/Docker-Image";
    static constexpr const char* footnoteLead =
        "Prefira o alvo no cabo: no Wi-Fi, o resultado mede também o rádio. Fonte: ";

    static constexpr const char* cardTitle = "Como preparar o servidor";
    static constexpr const char* sectionTitle = "Como preparar o servidor OpenSpeedTest";
};

}  // namespace kestrava
