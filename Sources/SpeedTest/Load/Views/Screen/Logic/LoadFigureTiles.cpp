#include "SpeedTest/Load/Views/Screen/Logic/LoadFigureTiles.hpp"

#include <algorithm>
#include <cstddef>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/Views/Screen/Logic/LoadCount.hpp"

namespace kestrava {

namespace {

constexpr std::size_t rateWindow = 5;
constexpr std::string_view separator = " · ";

const LoadSample* lastOf(std::span<const LoadSample> samples) { return samples.empty() ? nullptr : &samples.back(); }

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

std::string count(double value) { return Fmt::integer(LoadCount::rounded(value)); }

std::optional<Quality> processorGrade(const std::optional<double>& percent) {
    if (!percent.has_value()) return std::nullopt;
    return LoadFigureTiles::processorQuality(percent.value());
}

std::string cpuValue(const std::optional<double>& percent) {
    return percent.has_value() ? Fmt::number(percent.value(), 0) : std::string(Fmt::missing);
}

std::string failureValue(std::optional<double> rate, std::span<const LoadSample> samples) {
    if (rate) return Fmt::number(*rate, *rate < 10 ? 1 : 0);
    // A zero would read as "no failures"; only say so when there were none.
    const auto window = samples.last(std::min(rateWindow, samples.size()));
    const bool anyFailure =
        std::any_of(window.begin(), window.end(), [](const LoadSample& s) { return s.failures.total() > 0; });
    return anyFailure ? std::string(Fmt::missing) : "0";
}

// Joins the words of `text` with no-break spaces.
std::string keptTogether(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ')
            out += "\u00a0";
        else
            out += c;
    }
    return out;
}

LoadFigureTile levelTile(const LoadFigureInputs& in, const LoadSample* last) {
    LoadFigureTile tile;
    tile.tint = LoadFigureTile::Tint::load;
    tile.active = in.running;
    if (in.mode == LoadModeChoice::churn) {
        tile.title = "Conexões por segundo";
        tile.value = count(last ? last->attempts : 0);
        tile.unit = "/s";
        tile.symbol = "arrow.triangle.2.circlepath";
        tile.footnote =
            "alvo " + Fmt::integer(in.level) + "/s · completas " + count(last ? last->closedByApp : 0) + "/s";
        return tile;
    }
    tile.title = "Conexões abertas";
    tile.value = Fmt::integer(last ? last->active : 0);
    tile.symbol = "point.3.connected.trianglepath.dotted";
    tile.footnote = "alvo " + Fmt::integer(in.level);
    if (last && last->opening > 0) tile.footnote += " · abrindo " + Fmt::integer(last->opening);
    return tile;
}

LoadFigureTile waitTile(const LoadSample* last) {
    LoadFigureTile tile;
    tile.unit = "ms p95";
    if (last && last->responseMs) {
        tile.title = "Tempo de resposta";
        tile.value = Fmt::msValue(last->responseMs->p95Ms);
        tile.symbol = "arrow.left.arrow.right";
        tile.tint = LoadFigureTile::Tint::jitter;
        tile.footnote = "p50 " + keptTogether(Fmt::ms(last->responseMs->p50Ms)) + " · p99 " +
                        keptTogether(Fmt::ms(last->responseMs->p99Ms));
        return tile;
    }
    tile.title = "Tempo para conectar";
    tile.value = last && last->connectMs ? Fmt::msValue(last->connectMs->p95Ms) : std::string(Fmt::missing);
    tile.symbol = "link";
    tile.tint = LoadFigureTile::Tint::upload;
    tile.footnote = last && last->acceptMs ? "aceite pelo Probe p95 " + keptTogether(Fmt::ms(last->acceptMs->p95Ms))
                                           : std::string("aparece ao abrir conexões");
    return tile;
}

}  // namespace

std::optional<double> LoadFigureTiles::failureRate(std::span<const LoadSample> samples) {
    if (samples.empty()) return std::nullopt;
    const auto window = samples.last(std::min(rateWindow, samples.size()));
    double failures = 0;
    double attempts = 0;
    double active = 0;
    for (const LoadSample& s : window) {
        failures += static_cast<double>(s.failures.total());
        attempts += s.attempts;
        active += static_cast<double>(s.active);
    }
    const double divisor = std::max(attempts, active / static_cast<double>(window.size()));
    if (!(divisor > 0)) return std::nullopt;
    return failures / divisor * 100;
}

std::optional<Quality> LoadFigureTiles::failureQuality(std::optional<double> rate) {
    if (!rate) return std::nullopt;
    if (*rate == 0) return Quality::excellent;
    if (*rate < 0.1) return Quality::good;
    if (*rate < 1) return Quality::fair;
    if (*rate < 5) return Quality::poor;
    return Quality::critical;
}

std::optional<Quality> LoadFigureTiles::latencyQuality(const LoadFigureInputs& in) {
    const LoadSample* last = lastOf(in.samples);
    if (!last || !last->echoP95Ms) return std::nullopt;
    const double base = in.referenceLatencyMs.value_or(in.idleEchoMs.value_or(1.0));
    const double rise = *last->echoP95Ms - base;
    if (rise < 2) return Quality::excellent;
    if (rise < 10) return Quality::good;
    if (rise < 30) return Quality::fair;
    if (rise < 100) return Quality::poor;
    return Quality::critical;
}

Quality LoadFigureTiles::processorQuality(double percent) {
    if (percent < 50) return Quality::excellent;
    if (percent < 70) return Quality::good;
    if (percent < 85) return Quality::fair;
    if (percent < 95) return Quality::poor;
    return Quality::critical;
}

std::string LoadFigureTiles::echoFootnote(const LoadFigureInputs& in) {
    std::vector<std::string> parts;
    if (in.idleEchoMs) parts.push_back("sem carga " + keptTogether(Fmt::ms(in.idleEchoMs)));
    if (in.referenceLatencyMs && (in.backgroundTargetRxMbps || in.backgroundTargetTxMbps))
        parts.push_back("rede cheia " + keptTogether(Fmt::ms(in.referenceLatencyMs)));
    if (const LoadSample* last = lastOf(in.samples)) {
        if (last->echoP95Ms) parts.push_back("p95 " + keptTogether(Fmt::ms(last->echoP95Ms)));
        if (last->echoSent > 0) {
            const double loss = static_cast<double>(last->echoLost) / static_cast<double>(last->echoSent) * 100;
            if (loss > 0) parts.push_back("perda " + Fmt::percent(loss, 0));
        }
    }
    return parts.empty() ? std::string("eco UDP do Probe") : joined(parts);
}

std::string LoadFigureTiles::throughputFootnote(const LoadFigureInputs& in) {
    const LoadSample* last = lastOf(in.samples);
    // An arrow, its number and its unit stay on one line when the footnote wraps.
    auto speed = [](const std::string& arrow, double mbps) { return keptTogether(arrow + " " + Fmt::speed(mbps)); };
    std::string out = speed("↓", last ? last->rxMbps : 0) + " · " + speed("↑", last ? last->txMbps : 0);
    if (in.peakDownloadMbps && in.peakUploadMbps)
        out += " · pico " + speed("↓", *in.peakDownloadMbps) + " " + speed("↑", *in.peakUploadMbps);
    return out;
}

std::string LoadFigureTiles::probeFootnote(const LoadFigureInputs& in) {
    if (!in.hasProbeCounters) return "aguardando o Probe";
    std::vector<std::string> parts;
    if (in.probeActive) parts.push_back("vê " + Fmt::integer(*in.probeActive) + " abertas");
    if (in.probeMemoryMB) parts.push_back(Fmt::number(*in.probeMemoryMB, 0) + " MB");
    return joined(parts);
}

std::vector<LoadFigureTile> LoadFigureTiles::tiles(const LoadFigureInputs& in) {
    const LoadSample* last = lastOf(in.samples);
    std::vector<LoadFigureTile> out;
    out.push_back(levelTile(in, last));

    const auto rate = failureRate(in.samples);
    out.push_back({.title = "Falhas",
                   .value = failureValue(rate, in.samples),
                   .unit = "%",
                   .symbol = "xmark.octagon",
                   .tint = LoadFigureTile::Tint::critical,
                   .footnote = Fmt::integer(last ? LoadCount::saturated(last->failures.total()) : 0) +
                               " neste segundo · " + Fmt::integer(LoadCount::saturated(in.totalFailures)) + " no total",
                   .quality = failureQuality(rate)});

    out.push_back({.title = "Latência da rede",
                   .value = last && last->echoMs ? Fmt::msValue(*last->echoMs) : std::string(Fmt::missing),
                   .unit = "ms",
                   .symbol = "timer",
                   .tint = LoadFigureTile::Tint::latency,
                   .footnote = echoFootnote(in),
                   .quality = latencyQuality(in)});

    out.push_back(waitTile(last));

    const double total = last ? last->rxMbps + last->txMbps : 0;
    auto [speedValue, speedUnit] = Fmt::speedParts(total);
    out.push_back({.title = "Vazão",
                   .value = std::move(speedValue),
                   .unit = std::move(speedUnit),
                   .symbol = "arrow.up.arrow.down",
                   .tint = LoadFigureTile::Tint::download,
                   .footnote = throughputFootnote(in)});

    static const std::optional<double> none;
    const std::optional<double>& probeCPU = in.hasProbeCounters ? in.probeCPU : none;
    out.push_back({.title = "CPU do Probe",
                   .value = cpuValue(probeCPU),
                   .unit = "%",
                   .symbol = "cpu",
                   .tint = LoadFigureTile::Tint::upload,
                   .footnote = probeFootnote(in),
                   .quality = processorGrade(probeCPU)});

    const std::optional<double>& macCPU = last ? last->macCPU : none;
    out.push_back({.title = "CPU deste computador",
                   .value = cpuValue(macCPU),
                   .unit = "%",
                   .symbol = "laptopcomputer",
                   .tint = LoadFigureTile::Tint::secondary,
                   .footnote = "se passar de 85%, o gargalo pode ser o computador",
                   .quality = processorGrade(macCPU)});
    for (auto& tile : out) {
        // A missing figure has no unit to read; a percentage is written as
        // every other one on the screen, "0,0%".
        if (tile.value == Fmt::missing) {
            tile.unit.clear();
        } else if (tile.unit == "%") {
            tile.value += "%";
            tile.unit.clear();
        }
    }
    return out;
}

}  // namespace kestrava
