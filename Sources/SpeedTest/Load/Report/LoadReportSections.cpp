#include "SpeedTest/Load/Report/LoadReportSections.hpp"

#include "Base/Base64.hpp"
#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadTime.hpp"
#include "SpeedTest/Load/Report/LoadReportHTML.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <numbers>

namespace kestrava {

namespace {

// A number with a decimal point, whatever the locale: the SVG's own syntax.
std::string svgNumber(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto r =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    return {buffer.data(), r.ptr};
}

}  // namespace

std::string LoadReportSections::ring(int score, const std::string& color, bool stressed) {
    constexpr double radius = 46;
    constexpr double circumference = 2 * std::numbers::pi * radius;
    const double arc = std::clamp(score, 0, 100) * circumference / 100;
    const std::string r = svgNumber(radius, 1);
    return "<svg class=\"ring\" viewBox=\"0 0 120 120\" width=\"118\" height=\"118\">\n  <circle cx=\"60\" cy=\"60\" r=\"" +
           r + "\" fill=\"none\" stroke=\"" + color +
           "\" stroke-opacity=\"0.15\" stroke-width=\"11\"/>\n  <circle cx=\"60\" cy=\"60\" r=\"" + r +
           "\" fill=\"none\" stroke=\"" + color +
           "\" stroke-width=\"11\" stroke-linecap=\"round\"\n    stroke-dasharray=\"" + svgNumber(arc, 2) + " " +
           svgNumber(circumference, 2) +
           "\" transform=\"rotate(-90 60 60)\"/>\n  <text x=\"60\" y=\"62\" text-anchor=\"middle\" class=\"ring-n\" "
           "fill=\"#0e2a47\">" +
           std::to_string(score) +
           "<tspan class=\"ring-p\" dx=\"1\">%</tspan></text>\n  <text x=\"60\" y=\"80\" text-anchor=\"middle\" "
           "class=\"ring-l\" fill=\"#5c6f82\">" +
           (stressed ? "no limite" : "estabilidade") + "</text>\n</svg>";
}

std::string LoadReportSections::drops(const std::vector<LoadRateStats>& stats) {
    struct Drop {
        std::string direction;
        LoadRateDrop drop;
    };
    std::vector<Drop> all;
    for (const LoadRateStats& s : stats) {
        const std::string name = s.direction == load::LoadStreamDirection::download ? "Download" : "Upload";
        for (const LoadRateDrop& d : s.drops) all.push_back({name, d});
    }
    if (all.empty()) return "";
    std::stable_sort(all.begin(), all.end(), [](const Drop& a, const Drop& b) { return a.drop.start < b.drop.start; });
    constexpr size_t shown = 8;
    std::string out = "<p class=\"small\"><b>Quedas (abaixo da metade do pedido por 3 s ou mais):</b> ";
    for (size_t i = 0; i < std::min(shown, all.size()); ++i) {
        if (i > 0) out += "; ";
        out += LoadReportHTML::escape(all[i].direction) + " de " + LoadTime::clock(all[i].drop.start) + " a " +
               LoadTime::clock(all[i].drop.end) + " (mínimo " + Fmt::speed(all[i].drop.minMbps) + ")";
    }
    out += all.size() <= shown ? "." : "; e mais " + std::to_string(all.size() - shown) + ".";
    return out + "</p>";
}

int LoadReportSections::echoIntervalMs(const LoadRunSummary& summary) {
    std::vector<std::int64_t> sent;
    for (const LoadSample& s : summary.samples) {
        if (s.stage == LoadStage::load) sent.push_back(s.echoSent);
    }
    std::int64_t median = 50;
    if (!sent.empty()) {
        std::sort(sent.begin(), sent.end());
        median = std::max<std::int64_t>(1, sent[sent.size() / 2]);
    }
    return median > 1000 ? 0 : static_cast<int>(1000 / median);
}

std::string LoadReportSections::timeline(const std::vector<LoadReportChart>& charts) {
    if (charts.empty()) return "";
    std::string out =
        "<section class=\"keep\"><h2 class=\"num\"><span>6</span>Linha do tempo</h2><p class=\"lead\">Os gráficos "
        "mostram o teste segundo a segundo: como as conexões subiram, como a latência e a velocidade se comportaram e "
        "quando houve falhas.</p>";
    for (size_t i = 0; i < charts.size(); ++i) {
        out += figure(charts[i],
                      "<b>Gráfico " + std::to_string(i + 1) + ".</b> " + LoadReportHTML::escape(charts[i].caption));
        if (i == 0) out += "</section>";
    }
    return out;
}

std::string LoadReportSections::base64(const std::string& bytes) {
    return Base64::encode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string LoadReportSections::figure(const LoadReportChart& chart, const std::string& caption) {
    return "<figure><div class=\"fig-title\">" + LoadReportHTML::escape(chart.title) +
           "</div>\n<img decoding=\"sync\" src=\"data:image/png;base64," + base64(chart.png) + "\">\n<figcaption>" +
           caption + "</figcaption></figure>";
}

}  // namespace kestrava
