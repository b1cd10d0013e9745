#include "ProbeServer/Server/ControlSession.hpp"

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "LanCore/Formatting/Fmt.hpp"
#include "Platform/Threads/ThreadStartError.hpp"
#include "ProbeServer/Engine/Sockets/BSDSocket.hpp"
#include "ProbeServer/Protocol/ControlFrame.hpp"
#include "ProbeServer/Protocol/FrameDecoder.hpp"
#include "ProbeServer/Protocol/KVTPServer.hpp"
#include "ProbeServer/Protocol/RequestParser.hpp"
#include "ProbeServer/Protocol/ServerMessage.hpp"
#include "ProbeServer/Server/ServerCore.hpp"
#include "ProbeServer/Server/SessionTestHandler.hpp"
#include "ProbeServer/Status/ProbeLogger.hpp"

namespace kestrava {

namespace {

constexpr Duration hostInfoMaxAge = std::chrono::seconds(5);
constexpr Duration longestWait = std::chrono::hours(1);

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

ControlSession::ControlSession(ServerCore& core, UniqueFd fd, IPv4Address peer, std::uint64_t place)
    : core_(core),
      fd_(fd.get()),
      peer_(peer),
      place_(place),
      queue_(std::make_shared<SessionQueue>()),
      reader_(std::make_shared<ControlReader::Shared>()),
      lastActivity_(UptimeClock::now()),
      opened_(lastActivity_) {
    reader_->socket = std::move(fd);
}

ControlSession::~ControlSession() = default;

ProbeLogger* ControlSession::logger() const noexcept { return core_.logger(); }

void ControlSession::log(Log level, const std::string& message) const {
    ProbeLogger* logger = core_.logger();
    if (!logger) return;
    switch (level) {
    case Log::info: logger->info(message); break;
    case Log::warning: logger->warning(message); break;
    case Log::debug: logger->debug(message); break;
    }
}

// ---------------------------------------------------------------- lifecycle

void ControlSession::serve(ServerCore& core, UniqueFd fd, IPv4Address peer, std::uint64_t place) noexcept {
    std::unique_ptr<ControlSession> session;
    try {
        // Should this throw, the socket closes with whichever of the two holds it.
        session = std::make_unique<ControlSession>(core, std::move(fd), peer, place);
    } catch (const std::exception& error) {
        core.logWarning("Sessão de controle de " + peer.description() + " não iniciada: " + error.what());
        return;
    }
    session->run();
}

void ControlSession::run() noexcept {
    const int on = 1;
    (void)::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Each write is bounded by the message's own deadline (send()); this only
    // keeps one system call from outliving it.
    BSDSocket::setTimeout(fd_, SO_SNDTIMEO, std::max(secondsOf(core_.timeouts().controlWrite), 0.001));
    BSDSocket::setKeepalive(fd_, 30, 5, 3);

    bool counted = false;
    bool reading = false;
    try {
        core_.addControlQueue(queue_);
        core_.controlPlaceOpened(place_, queue_);
        core_.board().update([](ProbeServerStatus& status) { status.sessions += 1; });
        counted = true;
        log(Log::debug, "Controle: conexão de " + peer_.description());
        if (core_.services().sessionHandlers) handlers_ = core_.services().sessionHandlers(*this);
        try {
            core_.threads().spawn(
                "Kestrava.probe.control", QualityOfService::userInitiated,
                [queue = queue_, shared = reader_, limit = core_.configuration().limits.queuedFrameBytes] {
                    ControlReader(queue, shared, limit).run();
                });
            reading = true;
        } catch (const ThreadStartError& error) {
            log(Log::warning, "Sessão de controle de " + peer_.description() + " não iniciada: " + error.what());
            (void)sendError("busy", ServerCore::threadRefusedText);
        }
        if (reading && !core_.isStopping()) eventLoop();
    } catch (const std::exception& error) {
        failed(error.what());
    } catch (...) {
        failed("exceção desconhecida");
    }
    if (!reading) {
        std::lock_guard lock(reader_->mutex);
        reader_->finished = true;
        reader_->done.release();
    }
    try {
        cleanup();
    } catch (const std::exception& error) {
        // Whatever the handler left, the slot and the token do not outlive the session.
        log(Log::warning, "Limpeza da sessão de controle de " + peer_.description() + " incompleta: " + error.what());
        try {
            test_.value = TestState::None{};
            release(std::nullopt);
            if (token_) core_.removeSession(*token_);
        } catch (...) {}
    }

    reader_->stop.set();
    reader_->wake();
    ::shutdown(fd_, SHUT_RDWR);
    const bool readerEnded = ControlReader::awaitOrHandOver(*reader_, 2.0);
    if (!readerEnded) log(Log::warning, "Leitura do controle de " + peer_.description() + " não terminou a tempo");
    if (readerEnded) reader_->socket.reset();
    core_.removeControlQueue(queue_);
    if (counted)
        core_.board().update(
            [](ProbeServerStatus& status) { status.sessions = std::max<std::int64_t>(0, status.sessions - 1); });
    handlers_.clear();
}

void ControlSession::failed(const std::string& what) noexcept {
    try {
        log(Log::warning, "Sessão de controle de " + peer_.description() + " encerrada por um erro interno: " + what);
        (void)sendError("internal", "Erro interno do Probe: a sessão foi encerrada.");
    } catch (...) {}
}

void ControlSession::eventLoop() {
    for (;;) {
        const UptimeInstant now = UptimeClock::now();
        const UptimeInstant deadline = std::min(nextDeadline(now), now + longestWait);
        if (std::optional<SessionEvent> event = queue_->take(deadline)) {
            if (!handle(*event)) return;
        }
        if (!onTimers(UptimeClock::now())) return;
    }
}

UptimeInstant ControlSession::nextDeadline(UptimeInstant now) {
    return std::visit(Overloaded{
                          [&](const TestState::None&) {
                              const UptimeInstant idle = lastActivity_ + core_.timeouts().idle;
                              if (heardFrom_) return idle;
                              return std::min(idle, opened_ + core_.timeouts().firstRequest);
                          },
                          [&](const std::shared_ptr<TCPWaiting>& waiting) { return waiting->deadline; },
                          [&](const std::shared_ptr<TCPRun>& run) {
                              if (!run->stopping) return std::min(run->end, run->nextTick);
                              return run->stopping->forced ? run->stopping->giveUp : run->stopping->forceAt;
                          },
                          [&](const TestState::Handled& handled) { return handled.handler->nextDeadline(now); },
                      },
                      test_.value);
}

bool ControlSession::handle(SessionEvent& event) {
    return std::visit(Overloaded{
                          [&](SessionEvent::Frame& frame) {
                              reader_->frameTaken(frame.body.size());
                              heardFrom_ = true;
                              lastActivity_ = UptimeClock::now();
                              return onFrame(frame.body);
                          },
                          [&](SessionEvent::BadLength& bad) {
                              (void)sendError("invalid", FrameDecoder::Failure(bad.length).what());
                              return false;
                          },
                          [&](SessionEvent::DataConnectionArrived& arrived) {
                              return onDataConnection(arrived.hello, arrived.connection);
                          },
                          [&](SessionEvent::StreamDone& done) { return onStreamDone(done.report); },
                          [&](SessionEvent::Closed&) {
                              log(Log::debug, "Controle de " + peer_.description() + ": conexão encerrada pelo app");
                              return false;
                          },
                          [&](SessionEvent::MakeRoom&) {
                              (void)sendError("busy", core_.sessionLimitText());
                              return false;
                          },
                          [&](SessionEvent::Shutdown&) {
                              if (const auto* handled = std::get_if<TestState::Handled>(&test_.value))
                                  (void)handled->handler->onEvent(event);
                              return false;
                          },
                          [&](auto&) { return offerEvent(event).value_or(true); },
                      },
                      event.value);
}

std::optional<bool> ControlSession::offerEvent(const SessionEvent& event) {
    for (auto& handler : handlers_)
        if (auto answer = handler->onEvent(event)) return answer;
    return std::nullopt;
}

void ControlSession::cleanup() {
    const bool hadTest = !test_.isNone();
    std::optional<ProbeTestRecord> record;
    bool handled = false;
    std::visit(Overloaded{
                   [&](const TestState::None&) {},
                   [&](const std::shared_ptr<TCPWaiting>& waiting) {
                       closeWaiting(*waiting);
                       core_.pendingTCP.with([&](auto& pending) {
                           if (pending && token_ && pending->first == *token_) pending.reset();
                       });
                   },
                   [&](const std::shared_ptr<TCPRun>& run) {
                       run->stop->set();
                       for (auto& connection : run->connections) connection->shutdown(SHUT_RDWR);
                       const double seconds = secondsOf(std::max(UptimeClock::now() - run->t0, Duration::zero()));
                       const auto [rx, tx] = run->totals();
                       TCPResultReport report;
                       report.seconds = seconds;
                       report.rxBytes = rx;
                       report.txBytes = tx;
                       report.stopped = true;
                       record = tcpRecord(*run, report);
                   },
                   [&](const TestState::Handled& h) {
                       // The handler records, logs and releases its own test.
                       handled = true;
                       h.handler->cleanup();
                   },
               },
               test_.value);
    test_.value = TestState::None{};
    if (hadTest && !handled) {
        std::string line = "Teste com " + peer_.description() + " interrompido: " + interruption();
        if (record) line += " (" + record->summary() + ")";
        log(Log::info, line);
        release(record);
    }
    if (token_) core_.removeSession(*token_);
    log(Log::debug, "Controle de " + peer_.description() + ": sessão encerrada");
}

// ---------------------------------------------------------------- writing

bool ControlSession::send(const JSON& message) {
    const Bytes frame = ServerMessage::frame(message);
    return writeFrame(ByteView(frame.data() + 4, frame.size() - 4));
}

bool ControlSession::sendError(std::string code, std::string message) {
    return send(ServerMessage::error(std::move(code), std::move(message)));
}

bool ControlSession::sendBody(ByteView body) { return writeFrame(body); }

bool ControlSession::writeFrame(ByteView body) {
    if (body.empty() || body.size() > ControlFrame::maxBodySize) {
        // No peer could read it: the client is told instead, and the session goes on.
        log(Log::warning, "Mensagem de controle de " + std::to_string(body.size()) + " bytes para " +
                              peer_.description() + " não enviada: fora do limite de 64 KiB");
        return sendError("internal", "A resposta do Probe passou do limite de 64 KiB e não foi enviada.");
    }
    std::uint8_t header[4];
    BigEndian::store(header, static_cast<std::uint32_t>(body.size()));
    // One deadline for the whole message, whatever the client reads meanwhile.
    const UptimeInstant deadline = UptimeClock::now() + core_.timeouts().controlWrite;
    return BSDSocket::sendAllBefore(fd_, header, sizeof header, deadline) &&
           BSDSocket::sendAllBefore(fd_, body.data(), body.size(), deadline);
}

// ---------------------------------------------------------------- requests

bool ControlSession::onFrame(const Bytes& body) {
    RequestParser::Result parsed = RequestParser::parse(body);
    if (const auto* error = std::get_if<RequestError>(&parsed)) return sendError(error->code, error->message);
    const ProbeRequest& request = std::get<ProbeRequest>(parsed);
    return std::visit(Overloaded{
                          [&](const ProbeRequest::Hello& hello) { return onHello(hello.protocol, hello.client); },
                          [&](const TCPParams& params) { return onTCP(params); },
                          [&](const ProbeRequest::Info&) { return onInfo(); },
                          [&](const ProbeRequest::Stop&) { return onStop(); },
                          [&](const ProbeRequest::Keepalive&) { return true; },
                          [&](const auto&) { return offerRequest(request); },
                      },
                      request.value);
}

bool ControlSession::onHello(std::optional<std::int64_t> version, std::optional<std::string> client) {
    if (token_) return sendError("state", "A apresentação (hello) já foi feita nesta sessão.");
    if (version != KVTPServer::protocolVersion) {
        const std::string text = version ? std::to_string(*version) : std::string("ausente");
        (void)sendError("protocol", "Protocolo " + text + " não suportado: o Kestrava Probe usa o KVTP/1.");
        log(Log::info, "App em " + peer_.description() + " recusado: protocolo " + text);
        return false;
    }
    if (const std::optional<TestLock> holder = core_.testLock.copy()) {
        (void)send(ServerMessage::busy("O Kestrava Probe está ocupado com " + inUseDescription(holder->kind) + " de " +
                                       holder->peer.description() + ". Tente de novo em instantes."));
        if (ProbeLogger* logger = core_.logger())
            logger->repeated(ProbeLogger::Level::info, peer_.description() + " ocupado",
                             "App em " + peer_.description() + " recebeu \"ocupado\" (teste em andamento com " +
                                 holder->peer.description() + ")");
        return false;
    }
    const SessionToken token = SessionToken::random();
    core_.addSession(token, std::make_shared<SessionEntry>(queue_, peer_));
    token_ = token;
    client_ = std::move(client);
    log(Log::info, "App conectado: " + peer_.description() + " (" + client_.value_or("sem nome") + ")");
    return send(ServerMessage::welcome(token, core_.hostInfo().snapshot(hostInfoMaxAge).json()));
}

bool ControlSession::onInfo() {
    const bool busy = core_.testLock.copy().has_value();
    return send(ServerMessage::info(core_.hostInfo().snapshot(hostInfoMaxAge).json(), busy));
}

bool ControlSession::offerRequest(const ProbeRequest& request) {
    for (auto& handler : handlers_)
        if (auto answer = handler->onRequest(request)) return *answer;
    return refuseUnserved(request);
}

bool ControlSession::refuseUnserved(const ProbeRequest& request) {
    switch (request.kind()) {
    case ProbeRequest::Kind::udp:
        if (auto refused = refuseTestRequest("UDP")) return *refused;
        return sendError("internal", "Este Probe não faz teste UDP.");
    case ProbeRequest::Kind::load:
        if (test_.isLoad()) return sendError("busy", "Já há um Bombardeio em andamento nesta sessão.");
        if (!token_) return sendError("state", "Envie hello antes de iniciar um teste.");
        if (!test_.isNone()) return sendError("state", "Já há um teste em andamento nesta sessão.");
        return sendError("internal", "Este Probe não faz o Bombardeio.");
    case ProbeRequest::Kind::peer: {
        const auto& bytes = std::get<ProbeRequest::Peer>(request.value).bytes;
        const nlohmann::json object = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        const bool open = object.is_object() && object.contains("type") && object["type"].is_string() &&
                          object["type"].get<std::string>() == "peerOpen";
        if (!open) return sendError("state", "Nenhum teste entre Probes aberto (envie peerOpen).");
        if (auto refused = refuseTestRequest("entre Probes")) return *refused;
        return sendError("peer", "Este Probe não faz teste entre Probes.");
    }
    default:
        // "udpDone" outside a UDP upload is ignored.
        return true;
    }
}

std::optional<bool> ControlSession::refuseTestRequest(std::string_view testWord) {
    if (test_.isLoad())
        return sendError("busy", "Há um Bombardeio em andamento nesta sessão: o teste " + std::string(testWord) +
                                     " fica para depois dele.");
    if (!token_) return sendError("state", "Envie hello antes de iniciar um teste.");
    if (!test_.isNone()) return sendError("state", "Já há um teste em andamento nesta sessão.");
    return std::nullopt;
}

bool ControlSession::onStop() {
    return std::visit(Overloaded{
                          [&](const TestState::None&) {
                              log(Log::debug, "stop de " + peer_.description() + " sem teste em andamento: ignorado");
                              return true;
                          },
                          [&](const std::shared_ptr<TCPWaiting>& waiting) {
                              closeWaiting(*waiting);
                              core_.pendingTCP.with([](auto& pending) { pending.reset(); });
                              test_.value = TestState::None{};
                              log(Log::info, "Teste TCP cancelado por " + peer_.description() + " antes de começar");
                              release(std::nullopt);
                              TCPResultReport report;
                              report.stopped = true;
                              return send(ServerMessage::tcpResult(report));
                          },
                          [&](const std::shared_ptr<TCPRun>& run) {
                              if (!run->stopping) beginStop(*run, true);
                              return true;
                          },
                          [&](const TestState::Handled& handled) { return handled.handler->onStop(); },
                      },
                      test_.value);
}

bool ControlSession::onTimers(UptimeInstant now) {
    // Copies keep the state objects alive while a handler replaces test_.
    TestState::Value state = test_.value;
    return std::visit(Overloaded{
                          [&](const TestState::None&) {
                              const double firstRequest = core_.configuration().timeouts.firstRequest;
                              if (!heardFrom_ && now - opened_ >= core_.timeouts().firstRequest) {
                                  log(Log::info, "Sessão de " + peer_.description() + " ociosa por " +
                                                     Fmt::number(firstRequest, 0) + " s: encerrada");
                                  return false;
                              }
                              if (now - lastActivity_ < core_.timeouts().idle) return true;
                              log(Log::info, "Sessão de " + peer_.description() + " ociosa por " +
                                                 Fmt::number(core_.configuration().idleTimeout, 0) + " s: encerrada");
                              return false;
                          },
                          [&](const std::shared_ptr<TCPWaiting>& waiting) { return tcpWaitingTimers(*waiting, now); },
                          [&](const std::shared_ptr<TCPRun>& run) { return tcpRunningTimers(*run, now); },
                          [&](const TestState::Handled& handled) { return handled.handler->onTimers(now); },
                      },
                      state);
}

// ---------------------------------------------------------------- the test slot

bool ControlSession::acquire(const SessionToken& token, ProbeTestKind kind, const std::string& detail,
                             const ProbeLiveTest& live) {
    const bool taken = core_.testLock.with([&](std::optional<TestLock>& slot) {
        if (slot) return false;
        slot = TestLock{token, peer_, kind};
        return true;
    });
    if (!taken) return false;
    core_.controlPlaceTested(place_);
    log(Log::info, "Teste " + std::string(label(kind)) + " iniciado por " + peer_.description() + " (" + detail + ")");
    core_.board().update([&](ProbeServerStatus& status) { status.live = live; });
    return true;
}

void ControlSession::release(std::optional<ProbeTestRecord> record) {
    const bool held = core_.testLock.with([&](std::optional<TestLock>& slot) {
        if (!slot || !token_ || !(slot->session == *token_)) return false;
        slot.reset();
        return true;
    });
    if (held) {
        core_.board().update([&](ProbeServerStatus& status) {
            status.live.reset();
            status.load.reset();
            if (record) {
                status.append(*record);
                status.testsCompleted += 1;
            }
        });
    }
    lastActivity_ = UptimeClock::now();
}

bool ControlSession::busyReply() {
    const std::optional<TestLock> holder = core_.testLock.copy();
    const std::string who =
        holder ? inUseDescription(holder->kind) + " de " + holder->peer.description() : std::string("outro teste");
    (void)send(ServerMessage::busy("O Kestrava Probe está ocupado com " + who + ". Tente de novo em instantes."));
    return false;
}

void ControlSession::updateLive(const std::function<void(ProbeLiveTest&)>& change) {
    core_.board().update([&](ProbeServerStatus& status) {
        if (status.live && status.live->peer == peer_) change(*status.live);
    });
}

std::string ControlSession::interruption() const {
    return core_.isStopping() ? "parado no Probe" : "o app desconectou";
}

void ControlSession::beginHandledTest(SessionTestHandler* handler, ProbeTestKind kind) {
    core_.controlPlaceTested(place_);
    test_.value = TestState::Handled{handler, kind};
}

void ControlSession::endHandledTest() { test_.value = TestState::None{}; }

}  // namespace kestrava
