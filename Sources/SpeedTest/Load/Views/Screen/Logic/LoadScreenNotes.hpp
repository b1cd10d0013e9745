#pragma once
#include <array>
#include <string_view>

namespace kestrava {

// The probe-update help and the method note of the load-test screen.
struct LoadScreenNotes {
    static constexpr std::array<std::string_view, 3> updateHelp{
        "No PC com Windows: feche o Kestrava Probe pela bandeja, troque o KestravaProbe.exe pelo novo e abra de "
        "novo. A liberação do Firewall continua valendo.",
        "No Mac: saia do Kestrava Probe pela barra de menus e instale a versão nova em Aplicativos.",
        // The Linux edition is the archive with instalar.sh that the editions screen hands out.
        "No Linux: copie o pacote novo para o aparelho e rode sudo sh instalar.sh de novo (troca o programa e "
        "reinicia o serviço)."};
    static constexpr std::string_view methodNote =
        "Como mede: o computador abre conexões TCP com o Kestrava Probe (porta 47474) e conta, de cada lado, as "
        "aceitas, as que falham e as que caem. A latência vem do eco UDP do Probe, que roda o tempo todo; o tempo "
        "de resposta conta do horário planejado de cada pedido, para não esconder atrasos. Só para redes que você "
        "administra: o Probe recusa endereços de fora da rede local e para sozinho se o computador sumir por 6 s.";
};

}  // namespace kestrava
