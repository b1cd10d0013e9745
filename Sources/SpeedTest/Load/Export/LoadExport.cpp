#include "SpeedTest/Load/Export/LoadExport.hpp"

#include "Platform/AtomicFile.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

namespace kestrava {

namespace {

constexpr std::array<const char*, LoadExport::csvColumns> columns = {
    "tempo_s",       "nivel",           "abertas_mac",     "abrindo",          "tentativas_s",
    "aceitas_s",     "fechadas_s",      "respostas_s",     "falhas_s",         "falhas_abrir_s",
    "quedas_s",      "recebido_mbps",   "enviado_mbps",    "eco_ms",           "eco_p95_ms",
    "eco_perdidos",  "resposta_p50_ms", "resposta_p95_ms", "resposta_p99_ms",  "conectar_p95_ms",
    "aceite_p95_ms", "abertas_probe",   "cpu_probe",       "memoria_probe_mb", "cpu_mac",
};

// "%.3f" in the POSIX locale, whatever the process locale, then a decimal comma.
void decimal(std::string& out, double value) {
    if (!std::isfinite(value)) return;
    std::array<char, 400> buffer{};
    const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
    for (const char* p = buffer.data(); p != r.ptr; ++p) out += *p == '.' ? ',' : *p;
}

void decimal(std::string& out, const std::optional<double>& value) {
    if (value) decimal(out, *value);
}

template <typename Integer>
void integer(std::string& out, Integer value) {
    out += std::to_string(value);
}

std::string line(const LoadSample& s) {
    std::string out;
    int cell = 0;
    auto next = [&] {
        if (cell++ > 0) out += ';';
    };
    next(), decimal(out, s.t);
    next(), integer(out, s.level);
    next(), integer(out, s.active);
    next(), integer(out, s.opening);
    next(), decimal(out, s.attempts);
    next(), decimal(out, s.accepted);
    next(), decimal(out, s.closedByApp);
    next(), decimal(out, s.responses);
    next(), integer(out, s.failures.total());
    next(), integer(out, s.failures.opening());
    next(), integer(out, s.failures.established());
    next(), decimal(out, s.rxMbps);
    next(), decimal(out, s.txMbps);
    next(), decimal(out, s.echoMs);
    next(), decimal(out, s.echoP95Ms);
    next(), integer(out, s.echoLost);
    next();
    if (s.responseMs) decimal(out, s.responseMs->p50Ms);
    next();
    if (s.responseMs) decimal(out, s.responseMs->p95Ms);
    next();
    if (s.responseMs) decimal(out, s.responseMs->p99Ms);
    next();
    if (s.connectMs) decimal(out, s.connectMs->p95Ms);
    next();
    if (s.acceptMs) decimal(out, s.acceptMs->p95Ms);
    next();
    if (s.probeActive) integer(out, *s.probeActive);
    next(), decimal(out, s.probeCPU);
    next(), decimal(out, s.probeMemoryMB);
    next(), decimal(out, s.macCPU);
    return out;
}

// Drops the bytes of a trailing UTF-8 sequence that the cut left incomplete.
void cutAtCharacter(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

}  // namespace

std::string LoadExport::csv(const LoadRunSummary& summary) {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ';';
        out += columns[i];
    }
    out += '\n';
    for (const LoadSample& sample : summary.samples) out += line(sample) + '\n';
    return out;
}

std::string LoadExport::json(const LoadRunSummary& summary) {
    const nlohmann::json j = summary;  // nlohmann keeps object keys sorted
    return j.dump(2);
}

std::string LoadExport::baseName(const LoadRunSummary& summary, std::string_view extension) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(summary.date);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%dT%H%M%S", &utc);

    std::string probe;
    for (const char c : summary.probe.displayName()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) continue;
        probe += c == '/' ? '-' : c;
    }
    const std::string prefix = "Bombardeio ";
    const std::string suffix = std::string(" ") + stamp.data();
    const size_t room = 255 - std::min<size_t>(255, prefix.size() + suffix.size() + extension.size());
    cutAtCharacter(probe, room);
    return prefix + probe + suffix;
}

std::optional<std::string> LoadExport::write(const std::filesystem::path& path, std::string_view bytes) {
    try {
        AtomicFile::write(path, bytes);
        return std::nullopt;
    } catch (const std::system_error& e) {
        return "Não foi possível salvar “" + path.filename().string() + "”: " + e.code().message();
    }
}

}  // namespace kestrava
