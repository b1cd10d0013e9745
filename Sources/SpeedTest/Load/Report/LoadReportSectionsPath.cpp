#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Report/LoadReportColors.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"

namespace kestrava {

namespace {

using Esc = LoadReportHTML;
using LevelStatus = LoadPath::Level::Status;
using ItemStatus = LoadPath::Item::Status;

// The first letter in capitals: ASCII and the accented small letters of Latin-1.
std::string capitalized(std::string text) {
    if (text.empty()) return text;
    const auto first = static_cast<unsigned char>(text[0]);
    if (first >= 'a' && first <= 'z') {
        text[0] = static_cast<char>(first - 'a' + 'A');
    } else if (first == 0xC3 && text.size() > 1) {
        const auto second = static_cast<unsigned char>(text[1]);
        if (second >= 0xA0 && second <= 0xBE && second != 0xB7) text[1] = static_cast<char>(second - 0x20);
    }
    return text;
}

std::string healthCell(const LoadPath::Level& level) {
    if (!level.health) return std::string(Fmt::missing);
    const std::string health = std::to_string(*level.health);
    const auto quality = LoadPath::quality(level.health);
    return "<div class=\"bar\"><i style=\"width:" + health +
           "%;background:" + LoadReportColors::quality(quality.value_or(Quality::critical)) +
           ";opacity:" + (level.status == LevelStatus::oscillation ? "0.5" : "1.0") + "\"></i></div><b>" + health +
           "%</b>";
}

}  // namespace

std::string LoadReportSections::pathCell(const LoadPath::Item* item) {
    if (item == nullptr) return std::string(Fmt::missing);
    const std::string text = Esc::escape(item->value.value_or(std::string(Fmt::missing)));
    switch (item->status) {
    case ItemStatus::ok: return "<i class=\"dot\" style=\"background:#1f8f4e\"></i> " + text;
    case ItemStatus::worse:
        return std::string("<i class=\"dot\" style=\"background:") +
               (item->score >= 60 ? LoadReportColors::amber : LoadReportColors::red) + "\"></i> <b>" + text + "</b>";
    case ItemStatus::noReading: return "<span class=\"muted\">" + text + " · sem leitura</span>";
    case ItemStatus::noData: return "<span class=\"muted\">" + text + "</span>";
    }
    return text;
}

std::string LoadReportSections::pathSection(const LoadPath& path, const std::optional<LoadReportChart>& chart) {
    std::string color = LoadReportColors::amber;
    if (!path.clearUpTo) {
        color = LoadReportColors::red;
    } else if (*path.clearUpTo >= path.highestTested() && !path.limited) {
        color = LoadReportColors::green;
    }
    std::string out =
        "<h2 class=\"num first\"><span>1</span>Caminho da carga</h2><section class=\"keep\"><p class=\"lead\">As "
        "conexões subiram em degraus. Em cada degrau, a rede foi comparada com ela mesma já cheia, antes das conexões: "
        "a <b>saúde</b> (0 a 100%) mostra só o que as conexões pioraram. <b>100%</b> quer dizer que ninguém perceberia "
        "diferença.</p>";
    out += "<div class=\"pathhead\" style=\"border-left-color:" + color +
           "\"><div class=\"ph\" style=\"color:" + color + "\">" + Esc::escape(path.headline()) + "</div>";
    const std::vector<std::string> narrative = path.narrative();
    for (size_t i = 1; i < narrative.size(); ++i) out += "<p>" + Esc::escape(narrative[i]) + "</p>";
    out += "</div>";
    if (chart) out += figure(*chart, Esc::escape(chart->caption));
    out += "</section>";
    out += std::string("<table class=\"path\"><thead><tr><th>") +
           (path.unit == "conexões" ? "Conexões" : "Conexões/s") +
           "</th><th>Saúde</th><th>Falhas ao abrir</th><th>Latência (p95)</th><th>Perda</th><th>Resposta "
           "(p95)</th><th>Banda (fundo)</th></tr></thead>";
    for (const LoadPath::Level& level : path.levels) {
        const bool ok = level.status == LevelStatus::ok;
        out += std::string("<tbody class=\"lv\"><tr") + (ok ? "" : " class=\"nb\"") + "><th>";
        const std::string value = Fmt::integer(level.level());
        out += path.clearUpTo == level.level() ? "<b>" + value + "</b>" : value;
        out += "</th><td class=\"h\">" + healthCell(level) + "</td>";
        for (const LoadPath::Metric metric : LoadPath::allMetrics)
            out += "<td>" + pathCell(level.item(metric)) + "</td>";
        out += "</tr>";
        if (!ok) {
            out += std::string("<tr class=\"desc\"><td></td><td colspan=\"6\" style=\"color:") +
                   (level.status == LevelStatus::worse ? LoadReportColors::orange : LoadReportColors::grey) + "\">" +
                   Esc::escape(capitalized(level.description())) + ".</td></tr>";
        }
        out += "</tbody>";
    }
    out +=
        "</table><p class=\"small muted legend\">Saúde: <b>100%</b> sem perda perceptível · <b>90–99%</b> diferença "
        "pequena · <b>75–89%</b> dá para notar, o trabalho segue · <b>60–74%</b> incomoda · <b>abaixo de 60%</b> "
        "algum uso deixou de funcionar bem (ponto de ruptura, quando se confirma no degrau seguinte). Barra clara: "
        "oscilação (piora que não se repetiu com mais conexões).</p>";
    out += "<div class=\"note small\"><p>" + Esc::escape(path.referenceText()) + "</p>";
    if (const auto floor = path.failureFloorText()) out += "<p>" + Esc::escape(*floor) + "</p>";
    const std::string resolution = path.resolutionText();
    if (!resolution.empty()) out += "<p>" + Esc::escape(resolution) + "</p>";
    out += "<p>" +
           Esc::escape(
               "Critério de piora perceptível: falhas acima de 1 em 1.000 além do que a rede cheia explica; "
               "latência 1,5 vez a base (no mínimo +20 ms); perda 1 ponto percentual acima da base (com "
               "diferença estatisticamente significativa); resposta 1,5 vez a base (no mínimo +100 ms); banda "
               "20% abaixo da base. A saúde é a média ponderada (conexões 30, latência 20, perda 20, resposta "
               "20, banda 10), limitada pelo pior item.") +
           "</p></div>";
    return out;
}

}  // namespace kestrava
