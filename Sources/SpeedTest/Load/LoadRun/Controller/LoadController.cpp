#include "SpeedTest/Load/LoadRun/Controller/LoadController.hpp"

#include <algorithm>
#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadRun/Samples/LoadFailureKind.hpp"

namespace kestrava {

using Kind = LoadEvent::Kind;

LoadController::LoadController(LoadSettings s, double start)
    : settings(std::move(s)), level(settings.level()), peakLevel(settings.level()), levelSince(start) {}

std::int64_t LoadController::rampStep() const {
    // A step of 0 or less would never move the ramp up.
    return std::max<std::int64_t>(settings.step(), 1);
}

bool LoadController::achieved(const LoadSample& sample) const {
    if (settings.mode == LoadModeChoice::churn) return sample.attempts >= 0.9 * static_cast<double>(level);
    return static_cast<double>(sample.active) >= 0.98 * static_cast<double>(level);
}

void LoadController::moveTo(std::int64_t newLevel, double t) {
    // Openings still in flight belong to the level being left, whatever the
    // next samples show (those of levels left earlier are theirs already).
    if (!window.empty() && window.back().opening > 0 && newLevel != level) {
        std::uint64_t pending = static_cast<std::uint64_t>(window.back().opening);
        for (const auto& tail : openingTails) pending -= std::min(pending, tail.pending);
        if (pending > 0) openingTails.push_back(OpeningTail{level, pending, t + connectTimeoutSeconds + 1, window});
    }
    level = std::max<std::int64_t>(newLevel, 0);
    peakLevel = std::max(peakLevel, level);
    levelSince = t;
    levelBreached = false;
    window.clear();
    echoWindow.clear();
}

std::string LoadController::levelText(std::int64_t value) const {
    return Fmt::integer(value) + (settings.mode == LoadModeChoice::churn ? " conexões/s" : " conexões");
}

std::optional<double> LoadController::percentile(std::vector<double> values, double p) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(static_cast<double>(values.size()) * (p / 100.0));
    const double index = std::clamp(rank - 1, 0.0, static_cast<double>(values.size() - 1));
    return values[static_cast<std::size_t>(index)];
}

std::string LoadController::mainCause(const load::LoadFailureCounts& counts, bool established) {
    using K = LoadFailureKind;
    const std::vector<K> candidates =
        established ? std::vector<K>{K::reset, K::closedByPeer, K::stalled}
                    : std::vector<K>{K::connectTimeout, K::refused,      K::unreachable, K::acceptTimeout,
                                     K::probeLimit,     K::probeRefused, K::other};
    K best = candidates.front();
    for (auto k : candidates)
        if (count(counts, k) > count(counts, best)) best = k;
    std::string text(title(best));
    // The titles' capitals are all ASCII.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::optional<std::string> LoadController::openingCause(const std::vector<LoadSample>& samples) const {
    if (!settings.stopOnFailures) return std::nullopt;
    double attempts = 0, accepted = 0;
    load::LoadFailureCounts sums;
    for (const auto& s : samples) {
        attempts += s.attempts;
        accepted += s.accepted;
        sums.add(s.failures);
    }
    if (attempts < 20) return std::nullopt;
    const auto failed = sums.opening() - sums.localPorts - sums.localDescriptors;
    // Time-outs of openings made before the window land in it too: the share
    // is of the openings that could have ended here, never above 100 %.
    const double ended = std::max(attempts, static_cast<double>(failed) + accepted);
    const double rate = 100.0 * static_cast<double>(failed) / ended;
    if (rate > settings.failurePercent)
        return "falhas ao abrir " + Fmt::percent(rate, 1) + " (" + mainCause(sums, false) + ")";
    return std::nullopt;
}

std::optional<std::string> LoadController::breachCause() const { return breachCause(window, echoWindow); }

std::optional<std::string> LoadController::breachCause(const std::vector<LoadSample>& samples,
                                                       const std::vector<std::vector<double>>& echoes) const {
    if (samples.size() < 3) return std::nullopt;
    const double threshold = settings.failurePercent;
    if (settings.stopOnFailures) {
        double active = 0;
        std::int64_t echoSent = 0, echoLost = 0;
        load::LoadFailureCounts sums;
        for (const auto& s : samples) {
            active += static_cast<double>(s.active);
            echoSent += s.echoSent;
            echoLost += s.echoLost;
            sums.add(s.failures);
        }
        if (auto cause = openingCause(samples)) return cause;
        const double meanActive = active / static_cast<double>(samples.size());
        if (meanActive >= 20) {
            const double rate = 100.0 * static_cast<double>(sums.established()) / meanActive;
            if (rate > threshold)
                return Fmt::percent(rate, 1) + " das conexões abertas caíram (" + mainCause(sums, true) + ")";
        }
        if (!networkFilled && echoSent >= 20) {
            const double rate = 100.0 * static_cast<double>(echoLost) / static_cast<double>(echoSent);
            if (rate > threshold) return "perda de " + Fmt::percent(rate, 1) + " no eco UDP";
        }
    }
    if (settings.stopOnLatency) {
        std::vector<double> rtts;
        for (const auto& list : echoes) rtts.insert(rtts.end(), list.begin(), list.end());
        if (rtts.size() >= 10) {
            const double p95 = *percentile(rtts, 95);
            if (p95 > referenceLatencyMs + settings.latencyMs) {
                std::string text = "latência da rede (p95) " + Fmt::ms(p95);
                if (referenceLatencyMs > 0) text += " (referência " + Fmt::ms(referenceLatencyMs) + ")";
                return text;
            }
        }
        if (responseReferenceMs) {
            std::vector<double> p95s;
            for (const auto& s : samples)
                if (s.responseMs) p95s.push_back(s.responseMs->p95Ms);
            if (p95s.size() >= 3) {
                const double m = *percentile(p95s, 50);
                if (m > *responseReferenceMs + settings.latencyMs)
                    return "tempo de resposta (p95) " + Fmt::ms(m) + " (referência " + Fmt::ms(*responseReferenceMs) +
                           ")";
            }
        }
    }
    return std::nullopt;
}

std::vector<std::int64_t> LoadController::chargeTails(LoadSample& sample) {
    std::erase_if(openingTails, [&](const OpeningTail& tail) { return sample.t > tail.until || tail.pending == 0; });
    std::vector<std::int64_t> charged;
    auto& failures = sample.failures;
    for (auto& tail : openingTails) {
        const std::uint64_t timeouts = std::min(tail.pending, failures.connectTimeout);
        const std::uint64_t accepts = std::min(tail.pending - timeouts, failures.acceptTimeout);
        if (timeouts + accepts == 0) continue;
        failures.connectTimeout -= timeouts;
        failures.acceptTimeout -= accepts;
        tail.pending -= timeouts + accepts;
        auto& into = tail.window.back().failures;
        into.connectTimeout += timeouts;
        into.acceptTimeout += accepts;
        charged.push_back(tail.level);
    }
    return charged;
}

bool LoadController::breach(std::int64_t breached, const std::string& cause, double t, std::vector<Decision>& out) {
    handledBreachLevel = breached;
    const bool hadBreakingPoint = breakingPoint.has_value();
    if (!breakingPoint) breakingPoint = LoadBreakingPoint{t, breached, cause};
    const std::string head = levelText(breached) + ": " + cause;
    switch (settings.stopAction) {
    case LoadStopAction::hold: {
        const std::int64_t back =
            maxStableLevel ? std::min(breached, *maxStableLevel) : std::max<std::int64_t>(breached - rampStep(), 0);
        rampPaused = true;
        out.push_back(Decision::event(Kind::breach, "Ponto de ruptura em " + head + ". Voltando para " +
                                                        levelText(back) + " e segurando a rampa."));
        if (back != level) {
            moveTo(back, t);
            out.push_back(Decision::setLevel(back));
        }
        return true;
    }
    case LoadStopAction::stop:
        out.push_back(Decision::event(Kind::breach, "Ponto de ruptura em " + head + ". Parando."));
        out.push_back(Decision::stop());
        return true;
    case LoadStopAction::mark:
        if (hadBreakingPoint) {
            lastWarningAt = t;
            out.push_back(Decision::event(Kind::warning, "Ainda com problema em " + head + "."));
        } else {
            out.push_back(Decision::event(Kind::breach, "Sinal de problema em " + head +
                                                            ". Seguindo até você parar; ao parar, o caminho "
                                                            "da carga confirma ou descarta."));
        }
        return false;
    }
    return false;
}

std::vector<LoadController::Decision> LoadController::tick(const LoadSample& newest,
                                                           const std::vector<double>& echoRTTs) {
    std::vector<Decision> out;
    const double t = newest.t;
    LoadSample sample = newest;

    if (!responseReferenceMs && sample.responseMs) {
        responseLearning.push_back(sample.responseMs->p95Ms);
        if (responseLearning.size() >= 5) responseReferenceMs = percentile(responseLearning, 50);
    }

    // Time-outs of openings made at a level already left are that level's.
    for (const std::int64_t left : chargeTails(sample)) {
        if (left == level || handledBreachLevel == left) continue;
        const auto tail = std::find_if(openingTails.begin(), openingTails.end(),
                                       [&](const OpeningTail& candidate) { return candidate.level == left; });
        if (tail == openingTails.end()) continue;
        if (auto cause = openingCause(tail->window)) {
            openingTails.erase(tail);
            if (breach(left, *cause, t, out)) return out;
        }
    }

    window.push_back(sample);
    echoWindow.push_back(echoRTTs);
    while (window.size() > windowSize) {
        window.erase(window.begin());
        echoWindow.erase(echoWindow.begin());
    }

    const double every = static_cast<double>(std::max<std::int64_t>(settings.rampEverySeconds, 0));
    const std::int64_t step = rampStep();

    if (auto cause = breachCause()) {
        levelBreached = true;
        if (handledBreachLevel != level) {
            if (breach(level, *cause, t, out)) return out;
        } else if (t - lastWarningAt >= 15) {
            lastWarningAt = t;
            out.push_back(
                Decision::event(Kind::warning, "Ainda com problema em " + levelText(level) + ": " + *cause + "."));
        }
    } else {
        const double held = t - levelSince;
        // Sustained only once every opening of the level has had the connect
        // time-out to fail: nothing still opening, and in churn (where new
        // openings never stop) one second past the time-out of the first.
        const bool churn = settings.mode == LoadModeChoice::churn;
        const double settle = churn ? connectTimeoutSeconds + 1 : connectTimeoutSeconds;
        const bool settled = churn || sample.opening == 0;
        if (level >= 1 && !levelBreached && held >= std::max({5.0, every, settle}) && settled && achieved(sample) &&
            (!maxStableLevel || *maxStableLevel < level)) {
            maxStableLevel = level;
            out.push_back(Decision::event(Kind::stable, levelText(level) + " sustentadas sem falhas."));
        }
    }

    const std::int64_t limit = settings.limit();
    const double held = t - levelSince;
    if (level < limit) {
        announcedLimit = false;
        if (settings.rampEnabled && !rampPaused && held >= every && (achieved(sample) || held >= 3 * every)) {
            const std::int64_t next = limit - level <= step ? limit : level + step;
            moveTo(next, t);
            out.push_back(Decision::setLevel(next));
            out.push_back(Decision::event(Kind::step, "Rampa: " + levelText(next) + "."));
        }
    } else if (settings.rampEnabled && !rampPaused && level >= 1 && !announcedLimit) {
        announcedLimit = true;
        out.push_back(Decision::event(Kind::info, "A rampa chegou ao limite (" + levelText(limit) + "); mantendo."));
    }
    return out;
}

}  // namespace kestrava
