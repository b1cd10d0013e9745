#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Report/LoadReportColors.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

namespace {

using Esc = LoadReportHTML;

bool isDownload(const LoadRateStats& s) { return s.direction == load::LoadStreamDirection::download; }

// Sustained over requested; 1 when nothing above 0 was requested.
double ratio(const LoadRateStats& s) {
    return s.requestedMbps && *s.requestedMbps > 0 ? s.sustainedMbps / *s.requestedMbps : 1;
}

}  // namespace

std::string LoadReportSections::speedSection(const LoadAnalysis& analysis) {
    if (analysis.rates.empty()) return "";
    std::string out =
        "<section class=\"keep\"><h2 class=\"num\"><span>2</span>Velocidade durante o teste</h2><p "
        "class=\"lead\">Antes de abrir as conexões, o teste mediu a velocidade máxima da rede. Depois tentou manter "
        "parte dela ocupada o tempo todo (o \"pedido\") enquanto as conexões subiam. A <b>velocidade sustentada</b> é a "
        "que a rede conseguiu manter em pelo menos 80% do tempo; se ela fica bem abaixo do pedido, a rede perde "
        "desempenho quando muita gente usa ao mesmo tempo.</p><table class=\"speed\"><thead><tr><th></th><th>Antes "
        "(pico)</th><th>Pedido</th><th>Sustentado</th><th>Média</th><th>Mínimo</th><th>Máximo</th><th>Abaixo da "
        "metade</th></tr></thead><tbody>";
    for (const LoadRateStats& s : analysis.rates) {
        std::string color = LoadReportColors::ink;
        std::string pct;
        if (s.requestedMbps) {
            const double r = ratio(s);
            color = r >= 0.95 ? LoadReportColors::green : (r >= 0.8 ? LoadReportColors::amber : LoadReportColors::red);
            pct = " <span class=\"pct\">" + std::to_string(std::lround(r * 100)) + "%</span>";
        }
        std::string below = std::string(Fmt::missing);
        if (s.requestedMbps) below = s.secondsBelowHalf > 0 ? Fmt::duration(s.secondsBelowHalf) : "nunca";
        out += std::string("<tr><th>") + (isDownload(s) ? "↓ " : "↑ ");
        out += Esc::escape(isDownload(s) ? "Download" : "Upload");
        out += "</th><td>" + Fmt::speed(s.peakBeforeMbps);
        out += "</td><td>" + Fmt::speed(s.requestedMbps);
        out += "</td><td style=\"color:" + color + "\"><b>";
        out += Fmt::speed(s.sustainedMbps);
        out += "</b>" + pct;
        out += "</td><td>" + Fmt::speed(s.meanMbps);
        out += "</td><td>" + Fmt::speed(s.minMbps);
        out += "</td><td>" + Fmt::speed(s.maxMbps);
        out += "</td><td>" + below;
        out += "</td></tr>";
    }
    out += "</tbody></table>" + drops(analysis.rates);
    return out + "<div class=\"plain\"><b>Em palavras simples:</b> " + Esc::escape(speedPlain(analysis.rates)) +
           "</div></section>";
}

std::string LoadReportSections::speedPlain(const std::vector<LoadRateStats>& stats) {
    std::string phrases;
    for (const LoadRateStats& s : stats) {
        if (!s.requestedMbps) continue;
        const double r = ratio(s);
        const long p = std::lround(r * 100);
        std::string phrase = std::string("o ") + (isDownload(s) ? "download" : "upload");
        if (r >= 0.95 || *s.requestedMbps <= 0) {
            phrase += " se manteve firme (" + std::to_string(std::min(p, 100L)) + "% do pedido)";
        } else if (r >= 0.8) {
            phrase += " oscilou um pouco (" + std::to_string(p) + "% do pedido)";
        } else {
            phrase += " caiu bastante (só " + std::to_string(p) + "% do pedido)";
        }
        phrases += (phrases.empty() ? "" : " e ") + phrase;
    }
    if (phrases.empty()) {
        return "Este teste não manteve a rede cheia; a velocidade mostrada é só a do tráfego das conexões.";
    }
    return "Com a rede ocupada e milhares de conexões, " + phrases + ".";
}

}  // namespace kestrava
