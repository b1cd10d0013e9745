#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Report/LoadReportColors.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"
#include "SpeedTest/Load/Report/LoadReportSections.hpp"

#include <algorithm>
#include <cmath>

namespace kestrava {

namespace {

using Esc = LoadReportHTML;

// One figure in the unit of the larger of the pair, pt_BR digits.
std::string inUnit(double mbps, bool gbps) {
    if (gbps) return Fmt::number(mbps / 1000, mbps >= 9950 ? 1 : 2);
    const double capped = std::min(mbps, 994.0);
    return Fmt::number(capped, capped >= 100 ? 0 : (capped >= 10 ? 1 : 2));
}

}  // namespace

std::string LoadReportSections::highlight(const std::string& color, const std::string& label, const std::string& value,
                                          const std::string& unit) {
    return "<div class=\"hl\" style=\"border-top-color:" + color + "\"><div class=\"label\" style=\"color:" + color +
           "\">" + label + "</div><div class=\"hv\">" + Esc::escape(value) + " <span>" + Esc::escape(unit) +
           "</span></div></div>";
}

std::string LoadReportSections::highlights(const LoadRunSummary& summary, const LoadAnalysis& analysis) {
    const bool churn = summary.settings.mode == LoadModeChoice::churn;
    const std::string unit = churn ? "conexões/s" : "conexões";
    auto level = [&unit](std::optional<std::int64_t> value, const std::string& none) {
        return value ? std::pair{Fmt::integer(*value), unit} : std::pair{none, std::string()};
    };
    const std::string missing(Fmt::missing);
    if (!analysis.graded) {
        // Stopped during calibration: nothing was judged and no connection was
        // opened, so the tiles carry no grade colour and no figure.
        const std::string grey = LoadReportColors::grey;
        return highlight(grey, Esc::escape("Sem perda até"), missing, "") + "\n  " +
               highlight(grey, Esc::escape("Ruptura"), missing, "") + "\n  " +
               highlight(grey, Esc::escape(churn ? "Maior ritmo" : "Pico de abertas"), missing, "") + "\n  " +
               speedHighlight(summary);
    }
    std::string out;
    if (analysis.path) {
        const auto [value, u] = level(analysis.path->clearUpTo, missing);
        out += highlight(analysis.path->clearUpTo ? LoadReportColors::green : LoadReportColors::red,
                         Esc::escape("Sem perda até"), value, u);
    } else {
        const auto [value, u] = level(summary.maxStableLevel, missing);
        out += highlight(LoadReportColors::green, Esc::escape("Sustentado"), value, u);
    }
    out += "\n  ";
    using Rupture = LoadAnalysis::Rupture;
    std::optional<std::int64_t> rupture;
    if (analysis.breakingPoint) rupture = analysis.breakingPoint->level;
    // A breach the ramp acted on is never "não houve", even when the path does not confirm it.
    const bool broken = analysis.rupture == Rupture::confirmed || analysis.rupture == Rupture::unconfirmed;
    const auto [value, u] = level(rupture, analysis.rupture == Rupture::unconfirmed ? "não confirmada" : "não houve");
    out += highlight(broken ? LoadReportColors::red : LoadReportColors::green, Esc::escape("Ruptura"), value, u);
    out += "\n  ";
    out += churn ? highlight(LoadReportColors::blue, Esc::escape("Maior ritmo"), Fmt::integer(summary.peakRate()),
                             "conexões/s")
                 : highlight(LoadReportColors::blue, Esc::escape("Pico de abertas"), Fmt::integer(summary.peakActive),
                             "conexões");
    return out + "\n  " + speedHighlight(summary);
}

std::string LoadReportSections::speedHighlight(const LoadRunSummary& summary) {
    if (!summary.peakDownloadMbps || !summary.peakUploadMbps) return "";
    const double down = *summary.peakDownloadMbps;
    const double up = *summary.peakUploadMbps;
    const bool gbps = std::max(down, up) >= 995;
    const std::string unit = gbps ? "Gbps" : "Mbps";
    return highlight(LoadReportColors::blue,
                     Esc::escape("Velocidade medida") + " <span class=\"lu\">(" + Esc::escape(unit) + ")</span>",
                     "↓ " + inUnit(down, gbps) + " · ↑ " + inUnit(up, gbps), "");
}

std::string LoadReportSections::normalUseBox(const LoadAnalysis& analysis) {
    if (analysis.normalUse.empty()) return "";
    std::string out =
        "<div class=\"normal\"><div class=\"nt\">No uso normal (medido antes da carga)</div><div "
        "class=\"ncells\">";
    for (const LoadAnalysis::NormalUseItem& item : analysis.normalUse) {
        const std::string dot =
            item.quality ? "<i class=\"dot\" style=\"background:" + LoadReportColors::quality(*item.quality) + "\"></i>"
                         : "";
        out += "<div><div class=\"label\">" + Esc::escape(item.label) + dot + "</div><div class=\"nv\">" +
               Esc::escape(item.value) + "</div><div class=\"nn\">" + Esc::escape(item.note) + "</div></div>";
    }
    return out + "</div></div>";
}

std::string LoadReportSections::findingsColumn(const std::string& title,
                                               const std::vector<LoadAnalysis::Finding>& findings,
                                               const std::string& empty) {
    using Kind = LoadAnalysis::Finding::Kind;
    std::string out = "<div class=\"col\"><h3>" + Esc::escape(title) + "</h3>";
    if (findings.empty()) return out + "<p class=\"muted\">" + Esc::escape(empty) + "</p></div>";
    for (const LoadAnalysis::Finding& f : findings) {
        const char* icon = "<span class=\"ic info\">i</span>";
        if (f.kind == Kind::positive) icon = "<span class=\"ic ok\">✓</span>";
        if (f.kind == Kind::negative) icon = "<span class=\"ic bad\">✕</span>";
        if (f.kind == Kind::attention) icon = "<span class=\"ic warn\">!</span>";
        out += std::string("<div class=\"item\">") + icon + "<div><div class=\"it\">" + Esc::escape(f.title) + "</div>";
        if (f.detail) out += "<div class=\"id\">" + Esc::escape(*f.detail) + "</div>";
        if (f.recommendation) out += "<div class=\"rec\">" + Esc::escape(*f.recommendation) + "</div>";
        out += "</div></div>";
    }
    return out + "</div>";
}

std::string LoadReportSections::notes(const LoadAnalysis& analysis) {
    const std::vector<LoadAnalysis::Finding> notes = analysis.notes();
    if (notes.empty()) return "";
    std::string out = "<div class=\"note\">";
    for (const LoadAnalysis::Finding& n : notes) {
        out += "<p><b>" + Esc::escape(n.title) + ".</b> " + Esc::escape(n.detail.value_or(""));
        if (n.recommendation) out += " " + Esc::escape(*n.recommendation);
        out += "</p>";
    }
    return out + "</div>";
}

std::string LoadReportSections::componentsTable(const LoadAnalysis& analysis) {
    std::string out =
        "<table class=\"comp\"><thead><tr><th>Parte da nota</th><th>Peso</th><th>Nota</th><th>Medido</"
        "th></tr></thead><tbody>";
    for (const LoadAnalysis::Component& c : analysis.components) {
        const long score = std::lround(c.score);
        out += "<tr><td><b>" + Esc::escape(c.name) + "</b></td><td>" + std::to_string(static_cast<long>(c.weight)) +
               "%</td><td><div class=\"bar\"><i style=\"width:" + std::to_string(score) +
               "%;background:" + LoadReportColors::score(score) + "\"></i></div>" + std::to_string(score) +
               "</td><td class=\"muted\">" + Esc::escape(c.detail) + "</td></tr>";
    }
    return out +
           "</tbody></table><p class=\"small muted\">A nota de estabilidade é a média ponderada dessas partes "
           "(0 a 100 %). Uma parte sem dado no teste sai da conta.</p>";
}

}  // namespace kestrava
