#include "SpeedTest/Engine/OpenSpeedTest/OpenSpeedTestProblem.hpp"

#include "SpeedTest/HTTP/NetworkFailure.hpp"

#include <array>
#include <utility>

namespace kestrava {

namespace {

using Kind = OpenSpeedTestProblem::Kind;

constexpr std::array<std::pair<Kind, std::string_view>, 7> rawValues{{
    {Kind::nothingListening, "nothingListening"},
    {Kind::noResponse, "noResponse"},
    {Kind::unreachable, "unreachable"},
    {Kind::notOpenSpeedTest, "notOpenSpeedTest"},
    {Kind::httpsRequired, "httpsRequired"},
    {Kind::tlsFailed, "tlsFailed"},
    {Kind::other, "other"},
}};

std::string address(const LANTarget& target) { return target.host.description(); }
std::string port(const LANTarget& target) { return std::to_string(target.port); }
std::string addressAndPort(const LANTarget& target) { return address(target) + ":" + port(target); }

}  // namespace

OpenSpeedTestProblem::OpenSpeedTestProblem(Kind kind, std::string title, std::string message)
    : kind(kind), title(std::move(title)), message(std::move(message)) {
    description_ = this->title + ". " + this->message;
}

bool OpenSpeedTestProblem::suggestsInstall() const noexcept {
    return kind == Kind::nothingListening || kind == Kind::noResponse || kind == Kind::notOpenSpeedTest;
}

OpenSpeedTestProblem OpenSpeedTestProblem::from(std::exception_ptr error, const LANTarget& target) {
    try {
        std::rethrow_exception(error);
    } catch (const OpenSpeedTestProblem& problem) {
        return problem;
    } catch (const NetworkFailure& failure) {
        switch (failure.kind) {
        case NetworkFailure::Kind::refused:
            return {Kind::nothingListening, "Nada respondeu em " + addressAndPort(target),
                    "Abra o OpenSpeedTest-Server nessa máquina (ou o contêiner Docker openspeedtest/latest) e "
                    "confira a porta."};
        case NetworkFailure::Kind::timeout:
            return {Kind::noResponse, address(target) + " não respondeu na porta " + port(target),
                    "Confira se a máquina está ligada e na mesma rede, se o OpenSpeedTest-Server está aberto e "
                    "se o firewall libera a porta " +
                        port(target) + "."};
        case NetworkFailure::Kind::unreachable:
            // No per-app Local Network switch here: what blocks a program
            // is a security policy of the system.
            return {Kind::unreachable, address(target) + " está inalcançável por esta interface",
                    "Confira se o IP está certo e na mesma rede. Se o firewall deste computador (nftables ou "
                    "iptables) ou uma política do sistema (AppArmor, SELinux ou Flatpak) bloquear o acesso do "
                    "Kestrava à rede local, libere-o."};
        case NetworkFailure::Kind::tls: {
            std::string system = failure.payload;
            while (!system.empty() && system.back() == '.') system.pop_back();
            // The library's phrase opens the message, so it starts a sentence.
            if (!system.empty() && system[0] >= 'a' && system[0] <= 'z')
                system[0] = static_cast<char>(system[0] - 'a' + 'A');
            return {Kind::tlsFailed, "Falha no HTTPS com " + addressAndPort(target),
                    system +
                        ". Se essa porta for HTTP (a 3000 é), desative a opção HTTPS; o HTTPS do OpenSpeedTest "
                        "fica na 3001."};
        }
        default: return {Kind::other, "Não foi possível usar " + addressAndPort(target), failure.what()};
        }
    } catch (const std::exception& other) {
        return {Kind::other, "Não foi possível usar " + addressAndPort(target), other.what()};
    } catch (...) {
        return {Kind::other, "Não foi possível usar " + addressAndPort(target), "Erro desconhecido."};
    }
}

OpenSpeedTestProblem OpenSpeedTestProblem::notOpenSpeedTest(const LANTarget& target, const std::string& detail) {
    return {Kind::notOpenSpeedTest,
            "Há um servidor web em " + addressAndPort(target) + ", mas não parece ser o OpenSpeedTest",
            detail + " Confira a porta (padrão 3000) e se o OpenSpeedTest-Server está aberto nessa máquina."};
}

OpenSpeedTestProblem OpenSpeedTestProblem::httpsRequired(const LANTarget& target) {
    return {Kind::httpsRequired, "A porta " + port(target) + " usa HTTPS",
            "Ative a opção HTTPS para esta porta, ou use a porta 3000 (HTTP)."};
}

std::string_view rawValue(OpenSpeedTestProblem::Kind kind) {
    for (const auto& [k, text] : rawValues)
        if (k == kind) return text;
    return "other";
}

std::optional<OpenSpeedTestProblem::Kind> openSpeedTestProblemKind(std::string_view rawValue) {
    for (const auto& [k, text] : rawValues)
        if (text == rawValue) return k;
    return std::nullopt;
}

}  // namespace kestrava
