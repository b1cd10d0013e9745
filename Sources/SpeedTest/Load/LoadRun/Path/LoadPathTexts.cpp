// The Portuguese texts of an evaluated load path.
#include <algorithm>
#include <cmath>

#include "LanCore/Formatting/Fmt.hpp"
#include "SpeedTest/Load/LoadFormat/LoadFormat.hpp"
#include "SpeedTest/Load/LoadRun/Path/LoadPath.hpp"

namespace kestrava {

using LevelStatus = LoadPath::Level::Status;
using ItemStatus = LoadPath::Item::Status;

namespace {

std::string integer(std::int64_t n) { return Fmt::integer(n); }

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

std::string levelList(const std::vector<LoadPath::Level>& levels) {
    std::vector<std::string> items;
    items.reserve(levels.size());
    for (const auto& l : levels) items.push_back(integer(l.level()));
    return LoadFormat::list(items);
}

}  // namespace

std::optional<std::string> LoadPath::Level::mainEffect() const {
    const Item* worst = nullptr;
    for (const auto& i : items)
        if (i.status == ItemStatus::worse && (!worst || i.score < worst->score)) worst = &i;
    if (!worst) return std::nullopt;
    return worst->effect;
}

std::string LoadPath::Level::description() const {
    const auto effect = mainEffect();
    const std::string detail = effect ? ": " + *effect : "";
    if (status == LevelStatus::limited)
        return "limite do equipamento" + (limitReason ? " (" + *limitReason + ")" : std::string());
    if (status == LevelStatus::noData && stats.isTransition()) return "passagem (o nível mudou antes de ser atingido)";
    if (status == LevelStatus::noData || !health) return "sem dados suficientes";
    if (*health == 100) return "sem perda perceptível";
    if (unconfirmed) return "piora não confirmada (o teste parou antes do degrau seguinte)" + detail;
    if (status == LevelStatus::oscillation) return "oscilação" + detail;
    return band(*health) + detail;
}

std::int64_t LoadPath::highestTested() const {
    std::int64_t best = 0;
    for (const auto& l : levels)
        if (l.health) best = std::max(best, l.stats.level);
    return best;
}

std::optional<LoadPath::Level> LoadPath::firstWorse() const {
    for (const auto& l : levels)
        if (l.status == LevelStatus::worse) return l;
    return std::nullopt;
}

std::vector<LoadPath::Level> LoadPath::oscillations() const {
    std::vector<Level> out;
    for (const auto& l : levels)
        if (l.status == LevelStatus::oscillation && !l.unconfirmed) out.push_back(l);
    return out;
}

std::vector<LoadPath::Level> LoadPath::unconfirmed() const {
    std::vector<Level> out;
    for (const auto& l : levels)
        if (l.unconfirmed) out.push_back(l);
    return out;
}

std::vector<LoadPath::Metric> LoadPath::noReading() const {
    std::vector<Metric> out;
    for (auto m : allMetrics)
        for (const auto& l : levels)
            if (const auto* i = l.item(m); i && i->status == ItemStatus::noReading) {
                out.push_back(m);
                break;
            }
    return out;
}

std::string LoadPath::headline() const {
    if (!clearUpTo) {
        std::string text = "Perda perceptível já no primeiro degrau";
        for (const auto& l : levels)
            if (l.health) return text + " (" + integer(l.level()) + " " + unit + ")";
        return text;
    }
    std::string text = "Sem perda perceptível até " + integer(*clearUpTo) + " " + unit;
    const auto tested = highestTested();
    if (*clearUpTo >= tested && !limited && tested >= target) text += " (o alvo)";
    return text;
}

std::vector<std::string> LoadPath::narrative() const {
    std::vector<std::string> out;
    const auto& ref = reference();
    if (ref.source == LoadPathReference::Source::firstLevel)
        out.push_back("Sem a etapa de referência, o primeiro degrau serviu de base para latência, perda e resposta.");
    else
        out.push_back(
            "Cada degrau foi comparado com a rede já cheia de propósito, antes das conexões: a saúde mede só o que as "
            "conexões acrescentaram.");

    const auto tested = highestTested();
    if (clearUpTo && *clearUpTo >= tested && !limited) {
        if (tested < target)
            out.push_back("Nenhum degrau teve piora confirmada até " + integer(*clearUpTo) + " " + unit +
                          "; o teste parou antes do alvo de " + integer(target) + " " + unit + ".");
        else
            out.push_back(
                "Nenhum degrau teve piora confirmada até o alvo: o limite da rede, nessas condições, está acima de " +
                integer(target) + " " + unit + ".");
    } else {
        std::vector<const Level*> key;
        auto listed = [&](const Level& l) {
            return std::any_of(key.begin(), key.end(), [&](const Level* k) { return k->index == l.index; });
        };
        const Level* lastWorse = nullptr;
        for (const auto& l : levels)
            if (l.status == LevelStatus::worse) {
                if (key.empty()) key.push_back(&l);
                lastWorse = &l;
            }
        if (rupture && !listed(*rupture)) key.push_back(&*rupture);
        if (lastWorse && !listed(*lastWorse)) key.push_back(lastWorse);
        if (!key.empty()) {
            std::vector<std::string> parts;
            for (const auto* l : key) {
                std::string part = "em " + integer(l->level()) + ", " + std::to_string(l->health.value_or(0)) + "%";
                if (auto e = l->mainEffect()) part += " (" + *e + ")";
                parts.push_back(part);
            }
            out.push_back((clearUpTo ? "Depois: " : "Desde o início: ") + joined(parts, "; ") + ".");
        }
        if (rupture)
            out.push_back("Ponto de ruptura em " + integer(rupture->level()) + " " + unit + ": " +
                          band(rupture->health.value_or(0)) + ".");
    }

    const auto osc = oscillations();
    if (osc.size() == 1)
        out.push_back("Em " + levelList(osc) +
                      " houve uma piora que não se repetiu com mais conexões: oscilação da rede, que não conta para o "
                      "limite.");
    else if (osc.size() > 1)
        out.push_back("Em " + levelList(osc) +
                      " houve pioras que não se repetiram com mais conexões: oscilação da rede, que não conta para o "
                      "limite.");
    if (const auto open = unconfirmed(); !open.empty())
        out.push_back("Em " + levelList(open) +
                      " houve piora, mas o teste parou antes do degrau seguinte, que confirmaria; por isso o limite "
                      "fica no último degrau sem perda. Para confirmar, sustente esse nível por mais tempo.");
    if (limited)
        out.push_back("A partir de " + integer(limited->level()) + " " + unit +
                      ", o limite foi do equipamento do teste (" + limited->limitReason.value_or("equipamento") +
                      "), não da rede: o resultado vale como \"pelo menos " + integer(clearUpTo.value_or(0)) + "\".");
    for (auto m : noReading()) {
        if (m == Metric::latency)
            out.push_back("A latência ficou sem leitura no caminho: com a rede cheia ela já passava de " +
                          Fmt::ms(800.0) + ".");
        else if (m == Metric::loss)
            out.push_back(
                "A perda de pacotes ficou sem leitura no caminho: com a rede cheia ela já estava em " +
                (ref.echoSent < 20
                     ? std::string("nível alto")
                     : adaptivePercent(static_cast<double>(ref.echoLost) / static_cast<double>(ref.echoSent) * 100)) +
                ", alta demais para separar o efeito das conexões. Para medir esse efeito, repita com a rede menos "
                "cheia (50%).");
        else if (m == Metric::response)
            out.push_back("O tempo de resposta ficou sem leitura no caminho: com a rede cheia ele já passava de 1 s.");
    }
    if (sustained) {
        const std::string d = Fmt::duration(sustained->seconds);
        if (sustained->minHealth == 100) {
            out.push_back("No alvo, sustentou 100% por " + d + " (" + std::to_string(sustained->windows.size()) +
                          " janelas de " + Fmt::duration(sustained->windowSeconds) + ").");
        } else if (sustained->degraded) {
            out.push_back("No alvo, piorou com o tempo: de " +
                          std::to_string(sustained->windows.front().health.value_or(0)) + "% para " +
                          std::to_string(sustained->windows.back().health.value_or(0)) + "% em " + d + ".");
        } else {
            out.push_back("No alvo, em " + d + ", a saúde variou de " + std::to_string(sustained->minHealth) + "% a " +
                          std::to_string(sustained->maxHealth) + "%.");
        }
    }
    return out;
}

std::string LoadPath::referenceText() const {
    const auto& r = reference();
    std::vector<std::string> parts;
    if (r.echoP95Ms) parts.push_back("latência p95 " + Fmt::ms(*r.echoP95Ms));
    if (r.echoSent >= 20)
        parts.push_back("perda " +
                        adaptivePercent(static_cast<double>(r.echoLost) / static_cast<double>(r.echoSent) * 100));
    if (r.responseP95Ms) {
        std::string part = "resposta p95 " + Fmt::ms(*r.responseP95Ms);
        if (r.responseFromFirstLevel)
            part += " (do 1º degrau)";
        else if (r.controlConnections)
            part += " (" + integer(*r.controlConnections) + " conexões de controle)";
        parts.push_back(part);
    }
    std::vector<std::string> speeds;
    if (r.downMbps) speeds.push_back("\xE2\x86\x93 " + Fmt::speed(*r.downMbps));
    if (r.upMbps) speeds.push_back("\xE2\x86\x91 " + Fmt::speed(*r.upMbps));
    if (!speeds.empty()) parts.push_back(joined(speeds, " · "));
    std::string text = r.source == LoadPathReference::Source::firstLevel
                           ? std::string("Base: o primeiro degrau")
                           : "Base: a rede cheia antes das conexões (" + std::to_string(r.seconds) + " s)";
    if (!parts.empty()) text += ": " + joined(parts, " · ");
    return text + ".";
}

std::string LoadPath::resolutionText() const {
    std::vector<std::string> sentences;
    const std::int64_t clear = clearUpTo.value_or(0);
    double attempts = 0;
    std::int64_t failures = 0;
    for (const auto& l : levels)
        if (l.health && l.level() <= clear) {
            attempts += l.stats.attempts;
            failures += l.stats.openingFailures;
        }
    if (attempts >= 100) {
        const std::string a = integer(static_cast<std::int64_t>(std::llround(attempts)));
        if (failures > 0)
            sentences.push_back("Até " + integer(clear) + ", " + integer(failures) +
                                (failures == 1 ? " falha" : " falhas") + " em " + a +
                                " conexões novas, dentro do que a rede cheia explica.");
        else
            sentences.push_back("Até " + integer(clear) + ", " + a +
                                " conexões novas sem nenhuma falha: a taxa real de falhas fica abaixo de " +
                                adaptivePercent(3 / attempts * 100) + ".");
    }
    const auto& ref = reference();
    std::vector<std::int64_t> sent;
    for (const auto& l : levels)
        if (l.stats.echoSent > 0) sent.push_back(l.stats.echoSent);
    if (!sent.empty() && ref.echoSent >= 20) {
        std::sort(sent.begin(), sent.end());
        const auto t = sent[sent.size() / 2];
        const double u = std::max(static_cast<double>(ref.echoLost) / static_cast<double>(ref.echoSent), 0.01);
        const double resolution =
            1.96 * std::sqrt((2.0 / static_cast<double>(ref.echoSent) + 2.0 / static_cast<double>(t)) * u * (1 - u)) *
            100;
        sentences.push_back("Cada degrau teve cerca de " + integer(t) +
                            " ecos de medida: diferenças de perda menores que " +
                            Fmt::number(std::max(resolution, 1.0), 0) + " pontos percentuais não aparecem.");
    }
    int shortSteps = 0;
    for (const auto& l : levels)
        if (l.health && (l.stats.end - l.stats.start + 1 <= 10 || l.stats.end < l.stats.start)) ++shortSteps;
    if (shortSteps >= 2)
        sentences.push_back(
            "Os degraus duraram poucos segundos: o caminho é indicativo; o que vale como confirmado é a sustentação "
            "no alvo.");
    return joined(sentences, " ");
}

std::optional<std::string> LoadPath::failureFloorText() const {
    const auto& ref = reference();
    if (!(ref.failureFloor > 0)) return std::nullopt;
    const bool explained = std::any_of(levels.begin(), levels.end(), [](const Level& l) {
        const auto* c = l.item(Metric::connections);
        return l.stats.openingFailures > 0 && c && c->status == ItemStatus::ok;
    });
    if (!explained) return std::nullopt;
    std::string text = "Falhas com ponto verde estão dentro do que a rede cheia explica";
    if (ref.echoSent >= 20)
        text += " (" + adaptivePercent(static_cast<double>(ref.echoLost) / static_cast<double>(ref.echoSent) * 100) +
                " de perda antes das conexões)";
    return text + ": cerca de " + adaptivePercent(ref.failureFloor * 100) +
           " das aberturas falham por pacotes perdidos, com qualquer quantidade de conexões.";
}

std::vector<LoadEvent> LoadPath::marks() const {
    std::vector<LoadEvent> out;
    if (clearUpTo)
        for (auto it = levels.rbegin(); it != levels.rend(); ++it)
            if (it->level() == *clearUpTo && it->health == 100) {
                out.emplace_back(it->stats.end, LoadEvent::Kind::stable,
                                 "Sem perda perceptível até " + integer(*clearUpTo) + " " + unit);
                break;
            }
    if (rupture)
        out.emplace_back(rupture->stats.start, LoadEvent::Kind::breach,
                         "Ponto de ruptura em " + integer(rupture->level()) + " " + unit);
    return out;
}

}  // namespace kestrava
