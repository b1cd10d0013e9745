#include "SpeedTest/Views/Speed/Logic/MethodText.hpp"

namespace kestrava {

std::string MethodText::text(SpeedTestKind kind, bool probe) { return text(kind, probe, Service()); }

std::string MethodText::text(SpeedTestKind kind, bool probe, const Service& s) {
    if (kind == SpeedTestKind::internet)
        return "Mesmo protocolo do cliente web do " + s.name + " (Netflix): o app pede servidores à API do " + s.name +
               " pela interface escolhida, em IPv4. Latência sem carga: 5 conexões a 5 servidores, por mais de 5 s e "
               "50 amostras; vale o menor percentil 10. Download e upload: pedidos de até 25 MiB, começando com 1 "
               "conexão e subindo para 3, 5 e 8 conforme a velocidade; leituras a cada 150 ms; o resultado descarta "
               "a rampa de subida (média móvel estável) e o teste para quando as 6 últimas leituras ficam a ±2 % "
               "(mínimo 7 s, máximo 30 s). Latência com carga: uma sonda por conexão, em conexão separada, a cada ~1 "
               "s; vale o menor percentil 75. Perda: pings ICMP (10/s) ao gateway e a " +
               s.lossAddress +
               " durante o teste. Mbps decimais (1 Mbps = 1.000.000 bit/s). Fonte: JavaScript oficial do " + s.name +
               " (app-*.js) e API " + s.apiHost + "/netflix/speedtest/v2.";
    if (probe)
        return "Kestrava Probe na outra máquina (protocolo KVTP/1, TCP e UDP na porta 47474), sem HTTP no meio. "
               "Latência: 50 ecos UDP a cada 20 ms com a rede ociosa (ping = mínimo; jitter = média das diferenças "
               "entre ecos seguidos) e um eco a cada 100 ms durante o download e o upload, separados por fase; a nota "
               "de bufferbloat usa o aumento da latência média (escala do Waveform). Download e upload: conexões TCP "
               "simultâneas, presas à interface escolhida, pelo tempo escolhido; a velocidade é contada no lado que "
               "recebe (download: bytes recebidos por este computador; upload: bytes recebidos pelo Probe, que "
               "informa o andamento a cada 250 ms). Os primeiros 30 % (até 3 s) são descartados como rampa e o "
               "resultado é a média do restante. Retransmissões e RTT do TCP vêm de quem envia: no download, das "
               "estatísticas do sistema do PC do Probe; no upload, deste computador (TCP_INFO; o sistema informa o "
               "RTT em microssegundos). UDP: taxa constante (um pacote a cada tamanho × 8 ÷ taxa, sem rajadas), com "
               "jitter pela RFC 3550 (§6.4.1), perda (enviados − recebidos únicos), duplicados e fora de ordem, "
               "contados por quem recebe. Mbps decimais (1 Mbps = 1.000.000 bit/s), carga útil.";
    return std::string(
               "Servidor OpenSpeedTest (nginx) na outra máquina. Ping: 10 pedidos GET /upload numa conexão "
               "aquecida; ping = mínimo; jitter = média da metade menor das diferenças entre pings seguidos "
               "(OpenSpeedTest 2.5.4). Download: conexões repetindo GET /downloading (30 MiB), a i-ésima "
               "começando em i × 300 ms. Upload: POST /upload com 30 MiB, contando os bytes enviados (o nginx "
               "responde antes de ler o corpo). Cada direção dura o tempo escolhido a partir do primeiro byte; "
               "os primeiros 30 % (até 3 s) são descartados como rampa e o resultado é a média do restante. "
               "Sem o fator de compensação de 1,04 do OpenSpeedTest: mostramos a vazão útil (dados). Latência "
               "com carga: 2 conexões de sonda, uma a cada 250 ms. Perda: pings ICMP (10/s) ao alvo. Fonte: ") +
           openSpeedTestSource + " (app-2.5.4.js) e Docker-Image.";
}

}  // namespace kestrava
