#include "SpeedTest/Load/LoadAnalysis/LoadTips.hpp"

#include <string>
#include <utility>

namespace kestrava {
namespace {

using T = LoadTipTrigger;

std::string rfc(int number) { return "https://www.rfc-editor.org/rfc/rfc" + std::to_string(number); }
std::string man(const char* page) { return std::string("https://man7.org/linux/man-pages/") + page + ".html"; }
std::string kernel(const char* page) { return std::string("https://docs.kernel.org/") + page + ".html"; }
std::string mikrotik(const char* page) { return std::string("https://help.mikrotik.com/docs/display/ROS/") + page; }
std::string openwrt(const char* page) { return std::string("https://openwrt.org/docs/guide-user/") + page; }

const std::string ipSysctl = kernel("networking/ip-sysctl");
const std::string conntrack = kernel("networking/nf_conntrack-sysctl");
const std::string codelWiki = "https://www.bufferbloat.net/projects/codel/wiki/";

LoadTip tip(const char* id, T trigger, const char* title, const char* advice, const char* technical,
            std::vector<std::string> sources) {
    return LoadTip{id, trigger, title, advice, technical, std::move(sources)};
}

std::vector<LoadTip> build() {
    std::vector<LoadTip> c;
    c.push_back(tip("wifi-cabo-fixos", T::wifiShared, "Ligue no cabo os aparelhos fixos que mais usam a rede",
                    "No Wi-Fi, todos os aparelhos de um canal dividem o mesmo tempo de ar: enquanto um transmite, os "
                    "outros esperam. Televisores, computadores de mesa e consoles no cabo deixam o ar livre para "
                    "quem precisa se mover.",
                    "Um canal Wi-Fi é half-duplex e compartilhado (acesso CSMA/CA): download e upload de todos os "
                    "clientes do canal disputam o mesmo meio. Cada aparelho fixo que vai para o cabo (switch "
                    "gigabit, cabo Cat 5e ou melhor) libera tempo de ar. Confira a velocidade negociada no "
                    "computador com \"ethtool eth0\" ou \"nmcli device show\".",
                    {man("man8/ethtool.8"), "https://networkmanager.dev/docs/api/latest/nmcli.html",
                     openwrt("network/wifi/basic")}));
    c.push_back(tip("wifi-5ghz-largura", T::wifiShared, "Use as faixas de 5 ou 6 GHz com a largura de canal certa",
                    "A faixa de 2,4 GHz é estreita e cheia de vizinhos; 5 e 6 GHz têm mais canais e mais "
                    "velocidade. Canais mais largos correm mais, mas só onde há pouca interferência.",
                    "Prefira 5 GHz (ou 6 GHz com Wi-Fi 6E/7) para os clientes que suportam, com 80 MHz em ambientes "
                    "residenciais e 20 ou 40 MHz em ambientes densos, onde canais largos se sobrepõem. Em 2,4 GHz use "
                    "só 20 MHz nos canais 1, 6 ou 11. No OpenWrt: opções htmode (HT20, VHT80, HE80) e channel em "
                    "/etc/config/wireless; no RouterOS: /interface wifi set channel.width. O domínio regulatório "
                    "(iw reg get) define os canais permitidos.",
                    {openwrt("network/wifi/basic"), mikrotik("WiFi"), kernel("networking/regulatory"),
                     "https://wireless.docs.kernel.org/en/latest/en/users/documentation/iw.html",
                     "https://wireless.docs.kernel.org/en/latest/en/developers/regulatory.html", rfc(9411)}));
    c.push_back(tip("wifi-trafego-inutil", T::wifiShared, "Reduza o tráfego que ocupa o Wi-Fi à toa",
                    "Backups, sincronização de fotos, atualizações automáticas e câmeras enviando vídeo ocupam o "
                    "canal mesmo sem ninguém perceber. Programe essas tarefas para horários vazios ou ligue esses "
                    "aparelhos no cabo.",
                    "Identifique os maiores consumidores no roteador (RouterOS: /tool torch; OpenWrt: "
                    "luci-app-nlbwmon) e limite ou agende-os. Multicast e broadcast em excesso descem na taxa mais "
                    "baixa do rádio e roubam tempo de ar de todos: no OpenWrt, multicast_to_unicast e a desativação "
                    "das taxas antigas (basic_rate) reduzem esse custo.",
                    {openwrt("network/wifi/basic"), mikrotik("Torch"), rfc(9119)}));
    c.push_back(tip("wifi-evitar-mesh", T::wifiShared, "Evite pontos de acesso ligados só pelo Wi-Fi",
                    "Um ponto de acesso que recebe a internet pelo próprio Wi-Fi gasta tempo de ar duas vezes: para "
                    "receber e para repassar. Ligar cada ponto por cabo (backhaul cabeado) costuma dobrar a "
                    "velocidade útil.",
                    "Em mesh sem fio com um só rádio, cada salto divide a vazão pela metade ou mais. Use backhaul "
                    "Ethernet (ou um rádio dedicado ao backhaul) e deixe o mesh sem fio só onde não há cabo. No "
                    "OpenWrt (802.11s) e no RouterOS (WiFi CAPsMAN), confira qual interface leva o tráfego entre "
                    "os pontos.",
                    {openwrt("network/wifi/mesh/80211s"), mikrotik("WiFi"), kernel("networking/bridge")}));
    c.push_back(tip("wifi-teste-cabo", T::wifiTest, "Repita o teste com o computador no cabo",
                    "Pelo Wi-Fi, o resultado mistura a qualidade do sinal com a da rede. Repetir com o computador "
                    "ligado por cabo mostra se o problema está no Wi-Fi ou no resto da rede e serve de referência "
                    "para as próximas comparações.",
                    "Ligue o computador por cabo (adaptador USB LAN, se preciso) no mesmo switch do caminho e repita "
                    "com os mesmos parâmetros. Pelo ar, a vazão agregada costuma ficar em 50% ou menos da taxa "
                    "anunciada (Meraki) e a real fica 50 a 60% abaixo da taxa PHY (Ubiquiti, que estima 150 a 600 "
                    "Mbps no Wi-Fi para um plano de 1 Gbps, conforme o cliente). A RFC 9411 (seção 5) pede um teste "
                    "de referência para provar que o ambiente de teste não limita o resultado.",
                    {"https://documentation.meraki.com/Wireless/Design_and_Configure/Architecture_and_Best_Practices/"
                     "Wireless_Throughput_Calculations_and_Limitations",
                     "https://academy.ui.com/topics/fundamentals-of-unifi-wifi-design", rfc(9411)}));
    c.push_back(tip("wifi-sinal-local", T::wifiTest, "Teste onde o sinal é bom",
                    "Longe do ponto de acesso ou atrás de paredes, o rádio cai para taxas mais baixas e repete "
                    "pacotes. Para medir a rede, e não a parede, teste perto do ponto de acesso ou em um lugar com "
                    "sinal forte.",
                    "Procure um sinal de −65 dBm ou melhor e uma relação sinal-ruído acima de 25 dB. No Linux, "
                    "\"iw dev <interface> link\" mostra o sinal e a taxa de transmissão atuais e \"nmcli device wifi "
                    "list\" os pontos de acesso vistos; no RouterOS, /interface wifi registration-table mostra o "
                    "sinal de cada cliente.",
                    {"https://wireless.docs.kernel.org/en/latest/en/users/documentation/iw.html",
                     "https://networkmanager.dev/docs/api/latest/nmcli.html", mikrotik("WiFi")}));
    c.push_back(tip("wifi-canal-livre", T::wifiTest, "Escolha canais com menos interferência",
                    "Redes vizinhas no mesmo canal disputam o mesmo ar. Um canal menos ocupado deixa o sinal mais "
                    "limpo e a velocidade mais estável.",
                    "Faça um levantamento com \"nmcli device wifi list\" ou \"iw dev <interface> scan\" e escolha o "
                    "canal com menos redes e sinal mais fraco dos vizinhos. Em 2,4 GHz, só 1, 6 e 11 não se "
                    "sobrepõem; em 5 GHz, canais DFS podem estar livres, mas mudam de canal ao detectar radar. "
                    "Defina o canal fixo em /etc/config/wireless (OpenWrt) ou em /interface wifi (RouterOS), "
                    "respeitando o domínio regulatório.",
                    {"https://wireless.docs.kernel.org/en/latest/en/users/documentation/iw.html",
                     "https://networkmanager.dev/docs/api/latest/nmcli.html", openwrt("network/wifi/basic"),
                     mikrotik("WiFi"), kernel("networking/regulatory")}));
    c.push_back(tip("fila-aqm", T::bufferbloat, "Ative o controle de fila no roteador",
                    "Quando a rede enche, o roteador guarda os pacotes numa fila e tudo passa a esperar nela: "
                    "chamadas, jogos e acesso remoto ficam lentos. O controle inteligente de fila mantém essa "
                    "espera curta, mesmo com alguém usando toda a banda.",
                    "A RFC 7567 recomenda gestão ativa de fila (AQM) em todo equipamento com fila; o fq_codel (RFC "
                    "8290) separa os fluxos e descarta cedo para manter a espera em poucos milissegundos, e o CAKE "
                    "soma a isso o limitador de banda. No RouterOS: /queue type add name=fq kind=fq-codel (ou "
                    "kind=cake), e /queue tree add parent=<interface WAN> queue=fq max-limit=<~95% do plano>. No "
                    "Linux: tc qdisc replace dev <interface> root cake bandwidth <velocidade>.",
                    {rfc(7567), rfc(8290), mikrotik("Queues"), man("man8/tc-cake.8"), man("man8/tc-fq_codel.8")}));
    c.push_back(tip("fila-limite-abaixo", T::bufferbloat, "Ajuste o limite de velocidade um pouco abaixo do real",
                    "O controle de fila só funciona se a fila ficar no seu roteador, e não no modem ou na "
                    "operadora. Para isso, limite a velocidade um pouco abaixo da que o plano entrega de fato.",
                    "Meça a vazão real sem carga e configure o limitador (max-limit no RouterOS, bandwidth no CAKE, "
                    "download/upload no SQM do OpenWrt) em 85 a 95% desse valor, nos dois sentidos. Ajuste o "
                    "overhead do enlace (DOCSIS, PPPoE, VDSL) para que o limitador conte os bytes como o enlace "
                    "conta. Repita o teste: a latência com a rede cheia deve ficar perto da latência sem carga.",
                    {openwrt("network/traffic-shaping/sqm"), openwrt("network/traffic-shaping/sqm-details"),
                     man("man8/tc-cake.8")}));
    c.push_back(tip("fila-no-gargalo", T::bufferbloat, "Descubra em que trecho a fila se forma",
                    "A espera aparece no trecho mais lento do caminho, que pode ser a internet, um enlace entre "
                    "prédios, um switch ou o Wi-Fi. Só adianta controlar a fila onde ela se forma.",
                    "Meça a latência para cada salto com a rede cheia (ping para o gateway, para o próximo salto e "
                    "para o Probe; \"ss -ti\" mostra o RTT de cada conexão): o primeiro salto cuja latência sobe é o "
                    "gargalo. Ative AQM na interface de saída desse trecho. A RFC 7567 explica por que a fila se "
                    "forma no enlace mais lento.",
                    {rfc(7567), man("man8/ss.8"), man("man8/ping.8"), mikrotik("Queues")}));
    c.push_back(tip("fila-smart-queues", T::bufferbloat, "No UniFi, use Smart Queues só em internet mais lenta",
                    "O Smart Queues dos gateways UniFi controla a fila, mas consome muito processador. Em planos "
                    "rápidos, ele pode limitar a velocidade mais do que ajuda.",
                    "Smart Queues é fq_codel com um limitador de banda em software; o fabricante recomenda ativá-lo "
                    "só em conexões mais lentas, porque ele desliga a aceleração por hardware e, acima de algumas "
                    "centenas de Mbps, o processador do gateway vira o limite. Configure os limites em 90 a 95% da "
                    "velocidade real medida e confira a carga do processador durante o teste.",
                    {rfc(8290), codelWiki}));
    c.push_back(tip("perda-cabos-portas", T::packetLoss, "Verifique cabos, conectores e portas",
                    "Cabo danificado, conector mal crimpado ou porta com defeito perdem pacotes aos poucos, "
                    "principalmente com a rede cheia. Troque primeiro o que é mais barato: o cabo.",
                    "Confira os contadores de erro de cada porta do caminho: no Linux, \"ip -s link show\" e "
                    "\"ethtool -S <interface>\" (rx_crc_errors, rx_errors, rx_dropped); no RouterOS, /interface "
                    "ethernet print stats. Erros de CRC que crescem indicam cabo ou conector; uma porta que negocia "
                    "100 Mbps em vez de 1 Gbps costuma ter um par rompido. Alguns switches testam o cabo (TDR).",
                    {man("man8/ethtool.8"), man("man8/ip-link.8"), mikrotik("Ethernet")}));
    c.push_back(tip("perda-wifi-sinal", T::packetLoss, "Procure interferência e sinal fraco no Wi-Fi",
                    "No Wi-Fi, a perda costuma vir de sinal fraco ou de interferência: o rádio repete os pacotes até "
                    "desistir. Melhorar o sinal ou trocar de canal resolve a maior parte.",
                    "Veja o sinal, a taxa e as retransmissões de cada cliente (\"iw dev <interface> station dump\": "
                    "tx retries, tx failed, signal; RouterOS: registration-table). Retransmissões acima de 10% "
                    "indicam interferência ou sinal fraco; mude de canal, aproxime o ponto de acesso ou reduza a "
                    "largura do canal.",
                    {"https://wireless.docs.kernel.org/en/latest/en/users/documentation/iw.html", mikrotik("WiFi"),
                     openwrt("network/wifi/basic")}));
    c.push_back(tip("perda-fila-cheia", T::packetLoss, "Evite que a fila do roteador transborde",
                    "Quando a fila do roteador enche, os pacotes que chegam depois são descartados. Um controle de "
                    "fila bem ajustado descarta pouco e cedo, em vez de muito e tarde.",
                    "Descartes por fila cheia aparecem em \"tc -s qdisc show dev <interface>\" (dropped, overlimits) "
                    "e nas estatísticas de queue do RouterOS. Troque a fila FIFO por fq_codel ou CAKE (RFC 8290, RFC "
                    "7567) e mantenha o limitador abaixo da velocidade do enlace para que a fila fique onde há AQM.",
                    {man("man8/tc.8"), rfc(8290), rfc(7567)}));
    c.push_back(
        tip("banda-recursos-pesados", T::throughputDrop, "Desligue no roteador os recursos pesados que não usa",
            "Inspeção de tráfego, antivírus no roteador, registro detalhado e filtros de conteúdo analisam "
            "cada pacote e podem derrubar a velocidade quando a rede enche. Desligue o que não estiver em "
            "uso.",
            "Recursos por pacote (IDS/IPS, DPI, filtragem de camada 7, logging de cada conexão, contabilidade "
            "de tráfego) tiram o tráfego do caminho acelerado e sobem a CPU. No RouterOS, regras com "
            "layer7-protocol e log=yes pesam muito; acompanhe com /tool profile. No OpenWrt, confira os "
            "pacotes instalados e as regras do firewall.",
            {mikrotik("Profiler"), mikrotik("Packet+Flow+in+RouterOS"), openwrt("firewall/firewall_configuration")}));
    c.push_back(tip("banda-velocidade-porta", T::throughputDrop, "Confira a velocidade negociada de cada porta",
                    "Uma porta que negociou 100 Mbps em vez de 1 Gbps, ou meio-duplex, vira o gargalo do caminho "
                    "inteiro. Basta um cabo ruim ou uma porta antiga no meio.",
                    "Verifique cada salto: no Linux, \"ethtool <interface>\" (Speed, Duplex, Auto-negotiation); no "
                    "RouterOS, /interface ethernet monitor <porta>. Deixe a autonegociação ligada nos dois lados; "
                    "forçar a velocidade de um lado só causa meio-duplex e colisões.",
                    {man("man8/ethtool.8"), mikrotik("Ethernet"), kernel("networking/statistics")}));
    c.push_back(tip("banda-fasttrack", T::throughputDrop, "Mantenha ligado o caminho rápido do roteador",
                    "Muitos roteadores têm um atalho que passa as conexões já liberadas direto, sem rever todas as "
                    "regras. Com ele desligado, o processador do roteador limita a velocidade.",
                    "No RouterOS, a regra /ip firewall filter add chain=forward action=fasttrack-connection "
                    "connection-state=established,related manda o tráfego estabelecido pelo FastTrack (note que ele "
                    "ignora as queues simples). No OpenWrt, ative o flow offloading (software ou hardware) na seção "
                    "defaults do firewall.",
                    {mikrotik("Packet+Flow+in+RouterOS"), openwrt("firewall/firewall_configuration")}));
    c.push_back(tip("banda-distribuir", T::throughputDrop,
                    "Distribua os aparelhos entre mais pontos de acesso e switches",
                    "Um único ponto de acesso ou uma única porta de subida atendendo muita gente divide a velocidade "
                    "entre todos. Mais pontos de acesso, com menos aparelhos em cada um, mantêm a velocidade de "
                    "cada aparelho.",
                    "Planeje no máximo algumas dezenas de clientes ativos por rádio e use uplinks de switch mais "
                    "rápidos que as portas de acesso (ou agregação de links, IEEE 802.3ad/LACP). No Linux, a "
                    "agregação é o driver bonding no modo 802.3ad.",
                    {kernel("networking/bonding"), mikrotik("Bonding")}));
    c.push_back(tip("conexao-protecao-ataque", T::connectTimeouts,
                    "Veja se a proteção contra ataques está barrando o teste",
                    "Roteadores e firewalls costumam limitar quantas conexões novas um mesmo endereço pode abrir por "
                    "segundo, para se defender de ataques. Um teste de carga parece um ataque e pode ser barrado.",
                    "Procure regras de limite de conexões novas (RouterOS: connection-limit, dst-limit, listas de "
                    "bloqueio de SYN flood; Linux/nftables: limit rate e ct count) e proteções de SYN flood (RFC "
                    "4987). Durante o teste, libere o endereço do computador e do Probe ou aumente os limites, e "
                    "volte às regras depois.",
                    {rfc(4987), mikrotik("Building+Advanced+Firewall")}));
    c.push_back(tip("conexao-tabela-cheia", T::connectTimeouts, "Confira se a tabela de conexões do roteador tem folga",
                    "O roteador guarda cada conexão numa tabela. Quando ela enche, conexões novas não entram e "
                    "esperam até desistir.",
                    "No Linux, compare net.netfilter.nf_conntrack_count com nf_conntrack_max e aumente o máximo se "
                    "estiver perto (cada entrada usa algumas centenas de bytes). No RouterOS, /ip firewall "
                    "connection tracking print mostra total-entries e max-entries; reduza os tempos de espera de "
                    "conexões fechadas (tcp-close-wait-timeout, tcp-time-wait-timeout) se a tabela enche de "
                    "conexões já encerradas.",
                    {conntrack, mikrotik("Connection+tracking")}));
    c.push_back(tip("conexao-perda-syn", T::connectTimeouts, "Elimine a perda de pacotes no caminho",
                    "Cada conexão começa com um pedido curto; se ele se perde, o computador espera um segundo ou "
                    "mais antes de repetir. Pouca perda já basta para muitas conexões demorarem a abrir.",
                    "O SYN perdido é retransmitido após o RTO inicial de 1 s (RFC 6298), que dobra a cada nova "
                    "tentativa; no Linux, net.ipv4.tcp_syn_retries define quantas. Conexões que levam 1, 3 ou 7 s "
                    "para abrir indicam perda de SYN: veja as dicas de perda de pacotes e de fila.",
                    {rfc(6298), ipSysctl}));
    c.push_back(tip("queda-regra-reset", T::connectionDrops, "Procure regras que recusam ou encerram conexões",
                    "Algum equipamento pode estar encerrando conexões de propósito: regras de firewall, limites por "
                    "aparelho ou proteções contra abuso. Elas derrubam as conexões sem que a rede esteja com "
                    "defeito.",
                    "Procure regras com action=reject reject-with=tcp-reset (RouterOS) ou \"reject with tcp "
                    "reset\" (nftables), limites de conexões por endereço e tempos de vida máximos de sessão. "
                    "Conexões encerradas por NAT com pouca memória também chegam como reset (RFC 5382).",
                    {mikrotik("Firewall"), rfc(5382)}));
    c.push_back(tip("queda-pc-probe", T::connectionDrops, "Garanta que o PC do Probe fique ativo durante todo o teste",
                    "Se o PC do Probe entrar em suspensão, desligar a tela com economia agressiva ou desligar a "
                    "placa de rede para poupar energia, as conexões caem de uma vez.",
                    "No PC do Probe, desative a suspensão durante o teste e a economia de energia da placa de rede "
                    "(no Windows, \"Permitir que o computador desligue este dispositivo\"; no Linux, o Energy "
                    "Efficient Ethernet e o runtime PM da placa, \"ethtool --set-eee <interface> eee off\").",
                    {man("man8/ethtool.8")}));
    c.push_back(tip("queda-link-laco", T::connectionDrops, "Verifique quedas de link e laços na rede",
                    "Um cabo que desconecta por instantes ou um laço entre switches derrubam muitas conexões juntas. "
                    "Laços costumam vir de um cabo ligado nas duas pontas ao mesmo switch.",
                    "Veja se o link caiu durante o teste (contador de link down e logs do switch; no Linux, \"ip "
                    "-s link\" mostra carrier_changes). Ative o STP/RSTP nos switches para bloquear laços e "
                    "procure tempestades de broadcast nos contadores.",
                    {mikrotik("Spanning+Tree+Protocol"), kernel("networking/statistics")}));
    c.push_back(tip("parada-tempo-limite", T::stalledConnections, "Confira o tempo limite das conexões no roteador",
                    "Conexões paradas por um tempo podem ser esquecidas pelo roteador; depois disso, os pacotes "
                    "delas não passam mais e a conexão trava sem aviso.",
                    "Compare o tempo limite de conexões TCP estabelecidas do roteador (Linux: "
                    "nf_conntrack_tcp_timeout_established; RouterOS: tcp-established-timeout) com o intervalo do "
                    "teste sem tráfego. A RFC 5382 pede ao menos 2 h 4 min para conexões estabelecidas no NAT.",
                    {conntrack, rfc(5382)}));
    c.push_back(tip("parada-rota-assimetrica", T::stalledConnections, "Evite caminhos diferentes na ida e na volta",
                    "Quando a ida passa por um equipamento e a volta por outro, o firewall que vê só metade da "
                    "conversa acaba descartando o resto, e a conexão trava.",
                    "Com duas saídas ou dois roteadores, garanta que a resposta volte pelo mesmo equipamento que "
                    "viu a ida (rotas estáticas coerentes, roteamento por política). Filtros de origem reversa "
                    "(rp_filter no Linux, uRPF) e o rastreamento de conexões descartam pacotes de caminhos "
                    "assimétricos (RFC 3704).",
                    {rfc(3704)}));
    c.push_back(tip("parada-mesma-rede", T::stalledConnections, "Compare com os dois computadores na mesma rede",
                    "Ligar o computador e o PC do Probe no mesmo switch tira do caminho roteadores, firewalls e "
                    "enlaces. Se as travadas somem, o problema está em algum desses equipamentos.",
                    "Repita com os dois no mesmo segmento e depois vá acrescentando saltos até as travadas voltarem. "
                    "A RFC 6349 descreve essa forma de isolar o trecho que limita uma conexão TCP.",
                    {rfc(6349), rfc(9411)}));
    c.push_back(tip("resposta-fila-por-fluxo", T::slowResponses, "Use uma fila separada para cada conversa",
                    "Com uma fila única, um pedido pequeno espera atrás de transferências grandes. Filas separadas "
                    "por conversa deixam os pedidos curtos passarem na frente.",
                    "Enfileiramento justo por fluxo (fq_codel, CAKE; RFC 8290) dá a cada fluxo sua própria fila e "
                    "serve primeiro os fluxos esparsos. No RouterOS: /queue type kind=fq-codel nas queues; no "
                    "Linux: tc qdisc replace dev <interface> root fq_codel.",
                    {rfc(8290), man("man8/tc-fq_codel.8"), mikrotik("Queues"), man("man8/tc-cake.8")}));
    c.push_back(tip("resposta-ordem-firewall", T::slowResponses,
                    "Deixe o firewall aceitar primeiro o que já foi liberado",
                    "Se o firewall confere todas as regras para cada pacote, ele fica lento com muitas conexões. A "
                    "primeira regra deve aceitar o tráfego das conexões já aprovadas.",
                    "Coloque no topo da cadeia forward e input a regra de connection-state=established,related "
                    "accept (RouterOS) ou \"ct state established,related accept\" (nftables), e descarte cedo o "
                    "estado invalid. Assim só o primeiro pacote de cada conexão percorre a lista inteira.",
                    {mikrotik("Building+Advanced+Firewall"), man("man8/nft.8")}));
    c.push_back(tip("resposta-cpu-roteador", T::slowResponses, "Acompanhe o processador do roteador durante o teste",
                    "Um roteador com o processador no limite demora para encaminhar cada pacote, e as respostas "
                    "chegam atrasadas. Acompanhar o processador durante o teste mostra se é isso.",
                    "No RouterOS, /system resource monitor e /tool profile mostram a CPU por tarefa; no Linux "
                    "(OpenWrt), top e /proc/softirqs mostram a carga de interrupções de rede. Uma CPU acima de 80% "
                    "durante o teste indica que o roteador é o limite; veja as dicas de recursos pesados e de "
                    "caminho rápido.",
                    {mikrotik("Profiler"), man("man1/top.1"), kernel("networking/scaling")}));
    c.push_back(tip("probe-pc-folga", T::probeCPU, "Use como Probe um PC com folga e sem outras tarefas",
                    "Se o PC do Probe estiver ocupado com outras tarefas ou for fraco, ele vira o limite do teste e "
                    "o resultado mostra o PC, não a rede.",
                    "Use um PC com vários núcleos, na tomada, sem outros programas pesados, e acompanhe a CPU dele "
                    "durante o teste. Para milhares de conexões, a RFC 9411 pede que o equipamento de teste tenha "
                    "folga comprovada antes de medir o dispositivo.",
                    {rfc(9411), man("man1/top.1")}));
    c.push_back(tip("probe-rss", T::probeCPU, "Deixe a placa de rede do PC usar vários núcleos",
                    "Com uma placa de rede simples, todo o tráfego cai num único núcleo do processador, que satura "
                    "antes dos outros. Placas com várias filas repartem o trabalho.",
                    "Ative o RSS (Receive Side Scaling) e várias filas na placa do PC do Probe (Windows: propriedades "
                    "avançadas do adaptador; Linux: \"ethtool -l/-L <interface>\" e RPS/RFS quando não há filas de "
                    "hardware).",
                    {kernel("networking/scaling")}));
    c.push_back(tip("probe-antivirus", T::probeCPU, "Verifique antivírus e firewall de terceiros no PC do Probe",
                    "Antivírus e firewalls de terceiros inspecionam cada conexão e podem consumir mais processador "
                    "do que o próprio Probe.",
                    "Durante o teste, crie uma exceção para o Probe e a porta 47474 (TCP e UDP) no antivírus ou "
                    "firewall de terceiros, ou desative a inspeção de rede dele, e compare o uso de CPU. No Linux, "
                    "regras de nftables com log em cada pacote têm o mesmo efeito.",
                    {man("man8/nft.8")}));
    c.push_back(tip("mac-fechar-apps", T::macCPU, "Feche os apps que pesam no computador",
                    "Se o computador que gera a carga estiver ocupado com outros programas, ele não consegue abrir e "
                    "manter as conexões no ritmo pedido, e o resultado mostra o computador, não a rede.",
                    "Antes do teste, feche navegadores com muitas abas, sincronizações e máquinas virtuais; "
                    "acompanhe com top ou \"ps -eo pid,pcpu,comm --sort=-pcpu\". Se o limite for o processamento de "
                    "rede, veja a distribuição das interrupções em /proc/interrupts e o RPS.",
                    {man("man1/top.1"), man("man1/ps.1"), kernel("networking/scaling")}));
    c.push_back(tip("mac-energia", T::macCPU, "Teste com o computador na tomada e no modo de energia certo",
                    "Na bateria ou em modo de economia, o processador fica mais lento para poupar energia e pode "
                    "limitar o teste.",
                    "Ligue o notebook na tomada e escolha o perfil de desempenho (powerprofilesctl set performance, "
                    "ou o governador performance do cpufreq). Confira a frequência do processador durante o teste "
                    "em /sys/devices/system/cpu/cpu*/cpufreq/scaling_cur_freq.",
                    {kernel("admin-guide/pm/cpufreq")}));
    c.push_back(tip("mac-carga-menor", T::macCPU, "Repita com menos carga para separar o computador da rede",
                    "Repetir com menos conexões mostra se os problemas vinham do computador no limite: se somem com "
                    "a carga menor, a rede estava bem.",
                    "Repita com o alvo no nível em que a CPU deste computador ficou abaixo de 70% e compare os "
                    "resultados. Para cargas maiores, distribua a geração entre mais de um computador, como pede a "
                    "RFC 9411 para equipamentos de teste.",
                    {rfc(9411)}));
    c.push_back(tip("portas-menos-conexoes", T::localPorts, "Peça menos conexões simultâneas por destino",
                    "Cada conexão usa uma porta de saída do computador, e há cerca de 28 mil delas para cada "
                    "destino. Pedir mais conexões do que isso mede o limite do computador, e não o da rede.",
                    "A faixa efêmera padrão do Linux é 32768 a 60999, ou 28.232 portas (sysctl "
                    "net.ipv4.ip_local_port_range), mais estreita que a faixa dinâmica da IANA, 49152 a 65535 (RFC "
                    "6335). Cada conexão precisa de uma 5-tupla única (RFC 6056), então o teto vale por IP e porta "
                    "de destino.",
                    {ipSysctl, rfc(6335), rfc(6056)}));
    c.push_back(tip("portas-intervalo-testes", T::localPorts, "Espere um minuto entre um teste e outro",
                    "Depois de fechada, cada conexão ainda segura a porta por algum tempo, para não confundir "
                    "pacotes atrasados da conexão antiga. Em testes seguidos, as portas podem ainda não ter sido "
                    "liberadas; esperar cerca de um minuto resolve.",
                    "O TIME-WAIT dura 2 vezes o MSL (RFC 9293); no Linux ele é fixo em 60 s (TCP_TIMEWAIT_LEN) no "
                    "lado que fecha primeiro, e \"ss -tan state time-wait\" mostra as portas ainda presas. A RFC usa "
                    "MSL de 2 minutos como referência, por isso outros sistemas podem segurar a porta por mais "
                    "tempo.",
                    {rfc(9293), man("man8/ss.8")}));
    c.push_back(tip("portas-mais-destinos", T::localPorts, "Distribua as conexões entre mais destinos",
                    "O limite de portas vale para cada destino. Com mais de um endereço ou mais de um Probe, o "
                    "computador consegue abrir mais conexões no total.",
                    "Como a 5-tupla inclui o IP e a porta de destino (RFC 6056), cada destino tem sua própria faixa "
                    "de 28.232 portas efêmeras no Linux. Use vários Probes ou um Probe com mais endereços, ou vários "
                    "computadores gerando a carga.",
                    {rfc(6056), ipSysctl}));
    c.push_back(tip("manutencao-repetir-teste", T::allGood, "Repita o teste depois de cada mudança e guarde o laudo",
                    "A rede aguentou bem. Guarde este laudo como referência e repita o teste com os mesmos "
                    "parâmetros depois de cada mudança na rede: assim fica fácil ver o que melhorou ou piorou.",
                    "Mantenha os mesmos parâmetros (alvo, rampa, tráfego, rede cheia), o mesmo PC do Probe e o mesmo "
                    "ponto de ligação, como pedem as metodologias de teste repetível (RFC 2544, RFC 9411). Compare a "
                    "saúde por degrau e o ponto de ruptura entre os laudos.",
                    {rfc(2544), rfc(9411), rfc(6349)}));
    c.push_back(tip("manutencao-atualizar", T::allGood, "Mantenha roteador e pontos de acesso atualizados",
                    "Atualizações corrigem falhas de segurança e, muitas vezes, de desempenho e de Wi-Fi. Atualize "
                    "em horário tranquilo e repita o teste depois.",
                    "No RouterOS, /system package update check-for-updates e, depois, atualize também o firmware da "
                    "placa (/system routerboard upgrade). No OpenWrt, use sysupgrade com a imagem do seu modelo, "
                    "mantendo a configuração. Leia as notas da versão antes e faça uma cópia da configuração.",
                    {mikrotik("Upgrading+and+installation"), openwrt("installation/generic.sysupgrade"), rfc(9019),
                     mikrotik("RouterBOARD+settings")}));
    c.push_back(tip("manutencao-backup", T::allGood, "Guarde uma cópia da configuração antes de mexer",
                    "Com uma cópia da configuração que funciona, qualquer mudança que piore a rede pode ser desfeita "
                    "em minutos.",
                    "No RouterOS, /export file=config (texto legível) e /system backup save (cópia binária do "
                    "equipamento). No OpenWrt, sysupgrade -b /tmp/backup.tar.gz ou Sistema > Backup no LuCI. "
                    "Guarde a cópia fora do equipamento.",
                    {mikrotik("Backup"), openwrt("troubleshooting/backup_restore")}));
    c.push_back(
        tip("manutencao-contadores", T::allGood, "Confira de tempos em tempos os erros e as quedas das portas",
            "Erros que crescem devagar nos contadores das portas avisam sobre cabos e equipamentos com "
            "defeito antes que os usuários percebam.",
            "Anote os contadores de erro e descarte de cada porta (ifInErrors, ifInDiscards, ifOutDiscards "
            "da RFC 2863; erros de FCS e alinhamento da RFC 3635) e compare de tempos em tempos. No Linux: "
            "\"ip -s link\" e \"ethtool -S\"; no RouterOS: /interface ethernet print stats; ou colete por "
            "SNMP.",
            {rfc(2863), rfc(3635), kernel("networking/statistics"), man("man8/ethtool.8"), mikrotik("Ethernet")}));
    return c;
}

}  // namespace

const std::vector<LoadTip>& LoadTips::catalog() {
    static const std::vector<LoadTip> tips = build();
    return tips;
}

std::vector<LoadTip> LoadTips::tips(const std::set<LoadTipTrigger>& triggers) {
    std::vector<LoadTip> out;
    for (const auto& t : catalog())
        if (triggers.contains(t.trigger)) out.push_back(t);
    return out;
}

}  // namespace kestrava
