#include "SpeedTest/Views/Speed/Logic/BufferbloatContent.hpp"

#include "LanCore/Formatting/Fmt.hpp"

#include <cctype>
#include <vector>

namespace kestrava {

namespace {
using Source = SpeedTestResult::LoadedLatencySource;
}  // namespace

std::string BufferbloatContent::latencyText(const SpeedTestResult& r) {
    const auto source = r.loadedLatencySource();
    std::vector<std::string> items;
    std::optional<double> base;
    const std::optional<SpeedTestResult::NetworkLatency>* series = nullptr;
    if (source == Source::udpEcho && r.echo) series = &r.echo;
    if (source == Source::icmp && r.networkLatency) series = &r.networkLatency;
    if (series)
        base = (*series)->idle.meanMs;
    else if (r.idle)
        base = r.idle->meanMs ? r.idle->meanMs : std::optional(r.idle->ms);
    if (base) items.push_back("sem carga " + Fmt::ms(base));
    const auto means = r.loadedLatencyMeans();
    if (means.download) items.push_back("no download " + Fmt::ms(means.download));
    if (means.upload) items.push_back("no upload " + Fmt::ms(means.upload));
    std::string text = "Médias";
    if (source == Source::udpEcho) text += " (eco UDP ao Probe)";
    if (source == Source::icmp) text += " (ping ICMP ao alvo)";
    text += ": ";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i ? " · " : "") + items[i];
    return text;
}

BufferbloatContent BufferbloatContent::make(const SpeedTestResult& r) {
    BufferbloatContent c;
    c.title = r.kind() == SpeedTestKind::lan ? "Latência sob carga (bufferbloat)" : "Bufferbloat";
    const auto increase = r.loadedLatencyIncreaseMs();
    if (!increase) return c;
    c.grade = BufferbloatGrade::fromIncrease(*increase);
    c.increaseLine = "Aumento médio sob carga: +" + Fmt::ms(*increase);
    std::string meaning(c.grade->meaning());
    // The first letter of the meanings is plain ASCII.
    if (!meaning.empty()) meaning[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(meaning[0])));
    c.meaningLine = meaning + ".";
    c.latencyLine = latencyText(r);
    c.scaleNote = std::string(
                      "A+ < 5 ms · A < 30 ms · B < 60 ms · C < 200 ms · D < 400 ms · F ≥ 400 ms. Fonte: escala "
                      "do Waveform Bufferbloat Test (") +
                  waveformAddress + ").";
    return c;
}

}  // namespace kestrava
