#include "SpeedTest/Load/Report/LoadReportHTML.hpp"

#include "Base/TextTrim.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Report/LoadReportPartsBuilder.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"
#include "SpeedTest/Load/Report/LoadReportStyle.hpp"

#include <algorithm>
#include <set>

namespace kestrava {

namespace {

std::string metaCell(std::string_view label, std::string_view value) {
    return "<div><div class=\"label\">" + LoadReportHTML::escape(label) + "</div><div class=\"value\">" +
           LoadReportHTML::escape(value) + "</div></div>";
}

// A heading and its lead never end a page on their own: they are kept with
// room for the first lines below them (the room overlaps what follows, so it
// takes no space on the page). The page engine does not keep a heading with
// the next block by itself.
std::string keepHeadings(const std::string& html) {
    constexpr std::string_view lead = "<p class=\"lead\">";
    std::string out;
    out.reserve(html.size() + 1024);
    size_t scan = 0;
    while (true) {
        const size_t at = html.find("<h2", scan);
        if (at == std::string::npos) break;
        size_t end = html.find("</h2>", at);
        if (end == std::string::npos) break;
        end += 5;
        if (html.compare(end, lead.size(), lead) == 0) {
            const size_t close = html.find("</p>", end);
            if (close != std::string::npos) end = close + 4;
        }
        out.append(html, scan, at - scan);
        out += "<div class=\"head\">";
        out.append(html, at, end - at);
        out += "<div class=\"room\"></div></div>";
        scan = end;
    }
    out.append(html, scan, std::string::npos);
    return out;
}

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The unit that starts at `at` after a number: its length, or 0. A unit is a
// whole word: a letter or any non-ASCII byte after it makes it another word.
// The formatter's units come from the formatter; beside them, the words the
// report and the load texts write after a count ("3.483 conexões",
// "50 conexões/s", "100 %", "512 B", "999 kbit/s") and "KB", the kilobyte
// as other programs spell it.
size_t unitAt(std::string_view text, size_t at) {
    static constexpr std::string_view reportWords[] = {"conexões/s", "conexões", "kbit/s", "Mbit/s", "KB", "B", "%"};
    const auto matches = [&](std::string_view unit) {
        if (text.compare(at, unit.size(), unit) != 0) return false;
        const size_t end = at + unit.size();
        return end >= text.size() || !(asciiLetter(text[end]) || static_cast<unsigned char>(text[end]) >= 0x80);
    };
    for (const std::string_view unit : Fmt::Unit::all)
        if (matches(unit)) return unit.size();
    for (const std::string_view unit : reportWords)
        if (matches(unit)) return unit.size();
    return 0;
}

}  // namespace

std::string LoadReportHTML::glueUnits(std::string_view html) {
    std::string out;
    out.reserve(html.size() + 4096);
    bool inTag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            out += c;
            if (c == '>') inTag = false;
            continue;
        }
        if (c == '<') {
            // The style sheet is no text to read.
            if (html.compare(i, 6, "<style") == 0) {
                const size_t close = html.find("</style>", i);
                const size_t end = close == std::string_view::npos ? html.size() : close;
                out.append(html.substr(i, end - i));
                i = end - 1;
                continue;
            }
            inTag = true;
            out += c;
            continue;
        }
        if (c == ' ' && i > 0 && i + 1 < html.size()) {
            const char before = html[i - 1];
            const bool afterNumber = before >= '0' && before <= '9';
            // An arrow is read with the number after it.
            const bool afterArrow = html.substr(0, i).ends_with("↓") || html.substr(0, i).ends_with("↑");
            if ((afterNumber && unitAt(html, i + 1) > 0) || afterArrow) {
                out += "&nbsp;";
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string LoadReportHTML::escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string LoadReportHTML::numberSections(std::string_view html) {
    constexpr std::string_view marker = "class=\"num";
    std::string out;
    size_t scan = 0;
    int counter = 0;
    while (true) {
        const size_t at = html.find(marker, scan);
        if (at == std::string_view::npos) break;
        out.append(html.substr(scan, at - scan));
        scan = at;
        const size_t open = html.find("<span>", scan);
        if (open == std::string_view::npos) break;
        const size_t close = html.find("</span>", open + 6);
        if (close == std::string_view::npos) break;
        out.append(html.substr(scan, open + 6 - scan));
        out += std::to_string(++counter);
        scan = close;
    }
    out.append(html.substr(scan));
    return out;
}

std::vector<std::string> LoadReportHTML::uniqued(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const std::string& t : texts) {
        if (seen.insert(t).second) out.push_back(t);
    }
    return out;
}

std::string LoadReportHTML::make(const LoadRunSummary& summary, const LoadReportParts& parts,
                                 const LoadReportInfo& info, const std::vector<LoadReportChart>& charts,
                                 const LoadReportIdentity& identity, std::chrono::system_clock::time_point issuedAt) {
    const bool churn = summary.settings.mode == LoadModeChoice::churn;
    // The connections the run reached, not the level its ramp asked for.
    const std::string title = !parts.graded ? std::string("Teste de carga interrompido durante a calibração")
                                            : "Teste de carga com " +
                                                  Fmt::integer(churn ? summary.peakRate() : summary.peakActive) +
                                                  (churn ? " conexões por segundo" : " conexões simultâneas");
    const std::string subtitle =
        parts.graded && parts.filled && summary.backgroundPercent
            ? "com a rede no limite (" + std::to_string(*summary.backgroundPercent) + "% da velocidade medida)"
            : "";
    std::string technician = std::string(trimAsciiSpace(info.technician));
    if (technician.empty()) technician = identity.name;
    std::string client = std::string(trimAsciiSpace(info.client));
    if (client.empty()) client = Fmt::missing;
    std::string place = std::string(trimAsciiSpace(info.location));
    if (place.empty()) place = summary.interface.value_or(std::string(Fmt::missing));
    const std::string notes = std::string(trimAsciiSpace(info.notes));
    std::string gradeTitle = parts.gradeTitle;
    for (char& c : gradeTitle) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }

    std::string doc =
        "<!doctype html><html lang=\"pt-BR\"><head><meta charset=\"utf-8\"><title>Laudo de teste de "
        "carga</title>\n<style>";
    doc += LoadReportStyle::sheet;
    doc += "</style></head><body>\n<header class=\"top\">\n  <div><div class=\"brand\">" + escape(identity.name) +
           "</div><div class=\"tagline\">" + escape(identity.tagline) +
           "</div></div>\n  <div class=\"contacts\">WhatsApp <b>" + escape(identity.whatsapp) + "</b><br><span>" +
           escape(identity.email) + "</span><br><span>" + escape(identity.site) +
           "</span></div>\n</header>\n<div class=\"kicker\">LAUDO DE TESTE DE CARGA E ESTABILIDADE</div>\n<h1>" +
           escape(title);
    if (!subtitle.empty()) doc += "<br><span class=\"sub\">" + escape(subtitle) + "</span>";
    doc += "</h1>\n<div class=\"meta\">\n  " + metaCell("Cliente", client) + "\n  " + metaCell("Local", place) +
           "\n  " + metaCell("Teste em", Fmt::dateTime(summary.date)) + "\n  " + metaCell("Equipe técnica", technician);
    // A run stopped during calibration has no score to draw nor grade to name.
    const std::string gradeLine = !parts.graded ? std::string("Interrompido durante a calibração: sem nota")
                                                : (parts.stressed ? "Estabilidade no limite:" : "Estabilidade") +
                                                      std::string(" ") + escape(gradeTitle);
    doc += "\n</div>\n<h2>Em resumo</h2>\n<div class=\"summary\">\n  " +
           (parts.graded ? LoadReportSections::ring(parts.score, parts.gradeColor, parts.stressed) : std::string()) +
           "\n  <div class=\"summary-text\">\n    <div class=\"grade\" style=\"color:" + parts.gradeColor + "\">" +
           gradeLine + "</div>\n    <p>" + escape(parts.verdict) + "</p>\n    <p class=\"muted\">" +
           escape(parts.headline) + "</p>\n  </div>\n</div>\n<div class=\"highlights\">\n  " + parts.highlights +
           "\n</div>\n" + parts.normalUseBox + "\n";
    if (parts.stressed) {
        doc += "<p class=\"context\"><b>Sobre este teste.</b> " + escape(parts.stressContext) + "</p>";
    }
    if (parts.pathSection) doc += *parts.pathSection;
    doc +=
        "<h2 class=\"num first\"><span>1</span>Resultado da análise</h2><p class=\"lead\">O que o teste mostrou, "
        "em pontos. À esquerda o que funcionou bem; à direita o que merece atenção, com a explicação de cada "
        "um.</p><div class=\"cols\">" +
        parts.findingsColumns + "</div>" + parts.notes;
    if (parts.graded)
        doc += "<section class=\"keep\"><h3 class=\"comp-title\">Como a nota foi calculada</h3>" +
               parts.componentsTable + "</section>";
    if (parts.speedSection) doc += *parts.speedSection;
    if (parts.tipsSection) doc += *parts.tipsSection;
    doc += "<section class=\"keep\"><h2 class=\"num\"><span>4</span>Como o teste foi feito</h2><p class=\"lead\">" +
           escape(parts.methodText) + "</p>" + parts.methodTable + "</section>";
    if (parts.mapSection) doc += *parts.mapSection;
    doc += "<section class=\"keep\"><h2 class=\"num\"><span>5</span>Números do teste</h2>" + parts.numbersTable +
           "</section>";
    doc += LoadReportSections::timeline(charts);
    doc += parts.glossary;
    doc = glueUnits(keepHeadings(numberSections(doc)));
    if (!notes.empty()) {
        std::string shown = escape(notes);
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 4)) {
            shown.replace(at, 1, "<br>");
        }
        doc += "<div class=\"obs\"><b>Observações:</b> " + shown + "</div>";
    }
    doc += "<div class=\"closing\">\n  <div class=\"contact\"><div class=\"label\">CONTATO</div>WhatsApp <a>" +
           escape(identity.whatsapp) + "</a><br><a>" + escape(identity.email) + "</a> · <a>" + escape(identity.site) +
           "</a></div>\n  <div class=\"how\"><div class=\"label\">SOBRE O TESTE</div>Feito com o Kestrava e o "
           "Kestrava Probe, em " +
           escape(Fmt::dateTime(summary.date)) + ". Laudo emitido em " + escape(Fmt::dateTime(issuedAt)) +
           ".</div>\n</div>\n</body></html>";
    return doc;
}

std::string LoadReportHTML::make(const LoadRunSummary& summary, const LoadAnalysis& analysis,
                                 const LoadReportInfo& info, const std::vector<LoadReportChart>& charts,
                                 const std::optional<LoadReportChart>& pathChart,
                                 const std::optional<LoadReportChart>& mapDiagram, const LoadReportIdentity& identity,
                                 std::chrono::system_clock::time_point issuedAt) {
    return make(summary, LoadReportPartsBuilder::make(summary, analysis, pathChart, mapDiagram), info, charts, identity,
                issuedAt);
}

}  // namespace kestrava
