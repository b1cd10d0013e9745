#include "SpeedTest/Load/Views/Screen/Logic/LoadIdleHintContent.hpp"

namespace kestrava {

LoadIdleHintContent LoadIdleHintContent::make(LoadPanelMode panel) {
    if (panel == LoadPanelMode::expert)
        return {.steps = {"Escolha o que medir e o alvo inicial (por exemplo, 100 conexões).",
                          "Ligue a rampa para subir sozinho (por exemplo, +100 a cada 10 s até 5.000), ou suba você "
                          "mesmo com os botões + e o controle deslizante, quando quiser.",
                          "Deixe as condições de parada ligadas: ao passar do limite de falhas ou de latência, o "
                          "Bombardeio volta ao último nível bom e marca o ponto de ruptura."},
                .note =
                    "Para avaliar estabilidade, segure um nível por vários minutos (botão Segurar aqui) e observe "
                    "as quedas e a latência."};
    return {.steps = {"Escolha o alvo de conexões (padrão 10.000; +1.000 e +10.000 aumentam, Reset volta ao padrão).",
                      "Clique em Iniciar. O app mede a velocidade de download e upload, mantém a rede a 80% dela e "
                      "abre as conexões de 1.000 em 1.000 a cada 5 s.",
                      "No alvo, o Bombardeio segura até você clicar em Parar. O resultado fica na tela; Novo teste "
                      "começa de novo."},
            .note =
                "No painel Expert ficam todos os ajustes: tipo de carga, rampa, condições de parada e a "
                "porcentagem da rede no limite."};
}

}  // namespace kestrava
