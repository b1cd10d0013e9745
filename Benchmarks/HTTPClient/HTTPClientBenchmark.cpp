// Our HTTP client against curl, in the same run, against one nginx on
// loopback: a 2 GB download and a 1 GB upload, over plain HTTP and over TLS.
// Each side runs the same transfer in turns; the best of the rounds counts,
// and the ratio is ours over curl's (above 1: faster than curl). Not a test:
// scripts/bench.sh runs it. Arguments: [rounds] (3 by default) [text a
// transfer's name must contain, e.g. "https"].
#include "NginxServer.hpp"
#include "Platform/Process/ProcessRunner.hpp"
#include "Platform/UniqueFd.hpp"
#include "ReferenceServer.hpp"
#include "SpeedTest/HTTP/HTTPConnection.hpp"
#include "SpeedTest/Transfer/ByteCounter.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kestrava;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t downloadBytes = 2'000'000'000;
constexpr std::int64_t uploadBytes = 1'000'000'000;

bool listening(std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

std::string replaced(std::string text, const std::string& mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

// Our nginx.conf with this run's folder and ports filled in.
std::string configuration(const fs::path& folder, std::uint16_t port, std::uint16_t tlsPort) {
    std::string conf = bench::fileText(KESTRAVA_NGINX_CONF);
    conf = replaced(conf, "@FOLDER@", folder.string());
    conf = replaced(conf, "@PORT@", std::to_string(port));
    return replaced(conf, "@TLS_PORT@", std::to_string(tlsPort));
}

struct Transfer {
    const char* name;
    bool upload;
    bool tls;
};

// Seconds for one transfer with our client, connection set-up included
// (as curl's total time includes it); a negative value when it failed.
double ours(const Transfer& t, std::uint16_t port) {
    HTTPConnection::Options options;
    options.connectTimeout = 10;
    options.stallTimeout = 30;
    options.requestTimeout = 600;
    HTTPConnection connection(HTTPEndpoint{"127.0.0.1", port, t.tls, true}, NetworkRoute{}, options);
    ByteCounter counter;
    const auto start = std::chrono::steady_clock::now();
    try {
        connection.connect();
        const auto response = t.upload
                                  ? connection.perform(HTTPRequest::post("/upload", uploadBytes), nullptr, &counter, 16)
                                  : connection.perform({"GET", "/download.bin", {}, 0}, &counter, nullptr, 0);
        const auto want = static_cast<std::uint64_t>(t.upload ? uploadBytes : downloadBytes);
        if (response.head.status != 200 || counter.value() != want) {
            std::fprintf(stderr, "%s: status %lld, %llu bytes\n", t.name, static_cast<long long>(response.head.status),
                         static_cast<unsigned long long>(counter.value()));
            return -1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", t.name, e.what());
        return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double curl(const Transfer& t, std::uint16_t port, const fs::path& uploadFile) {
    const std::string base = std::string(t.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
    std::vector<std::string> arguments = {
        "curl", "-sS", "-k", "-o", "/dev/null", "-w", "%{http_code} %{time_total} %{size_download} %{size_upload}"};
    if (t.upload) {
        // Streamed from a file in memory, without waiting for "100 Continue".
        for (const char* a : {"-X", "POST", "-H", "Expect:", "-H", "Content-Type: application/octet-stream", "-T"})
            arguments.emplace_back(a);
        arguments.push_back(uploadFile.string());
        arguments.push_back(base + "/upload");
    } else {
        arguments.push_back(base + "/download.bin");
    }
    ProcessRunner::Options options;
    options.deadline = std::chrono::minutes(10);
    const auto result = ProcessRunner::run(arguments, options);
    std::istringstream out(result.output);
    int code = 0;
    double seconds = 0, down = 0, up = 0;
    out >> code >> seconds >> down >> up;
    const double moved = t.upload ? up : down;
    if (!result.exitedCleanly() || code != 200 ||
        moved != static_cast<double>(t.upload ? uploadBytes : downloadBytes)) {
        std::fprintf(stderr, "curl %s: %s %s\n", t.name, result.output.c_str(), result.errorOutput.c_str());
        return -1;
    }
    return seconds;
}

double gigabits(std::int64_t bytes, double seconds) { return seconds > 0 ? bytes * 8.0 / seconds / 1e9 : 0; }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";
    ::signal(SIGPIPE, SIG_IGN);
    if (!ProcessRunner::isExecutableFile("/usr/sbin/nginx")) {
        std::fprintf(stderr, "nginx is not installed (scripts/deps.sh --bench installs it)\n");
        return 1;
    }
    const fs::path folder = fs::temp_directory_path() / ("kestrava-http-bench-" + std::to_string(::getpid()));
    // Holes read as zeros: the download file costs no disk. The upload file
    // for curl lives in memory, as our client's upload block does.
    const fs::path uploadFile = fs::path("/dev/shm") / ("kestrava-http-bench-" + std::to_string(::getpid()));
    int status = 0;
    {
        fs::create_directories(folder / "www");
        fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(folder / "www", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        const fs::path download = folder / "www" / "download.bin";
        std::ofstream{download}.close();
        fs::resize_file(download, downloadBytes);
        {
            std::ofstream upload(uploadFile, std::ios::binary);
            const std::string block(1 << 20, 'u');
            for (std::int64_t written = 0; written < uploadBytes; written += static_cast<std::int64_t>(block.size()))
                upload.write(block.data(),
                             static_cast<std::streamsize>(std::min<std::int64_t>(uploadBytes - written, block.size())));
        }
        ProcessRunner::Options slow;
        slow.deadline = std::chrono::seconds(30);
        const auto certificate =
            ProcessRunner::run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                "-nodes", "-days", "2", "-subj", "/CN=localhost", "-keyout",
                                (folder / "key.pem").string(), "-out", (folder / "cert.pem").string()},
                               slow);
        const std::uint16_t port = bench::freeLoopbackPort(), tlsPort = bench::freeLoopbackPort();
        const bench::NginxServer nginx(folder, configuration(folder, port, tlsPort));
        for (int i = 0; i < 100 && nginx.running() && !(listening(port) && listening(tlsPort)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!certificate.exitedCleanly() || !nginx.running() || !listening(port) || !listening(tlsPort)) {
            std::fprintf(stderr, "nginx did not start (see %s)\n", (folder / "error.log").c_str());
            status = 1;
        } else {
            const Transfer transfers[] = {{"download http", false, false},
                                          {"download https", false, true},
                                          {"upload http", true, false},
                                          {"upload https", true, true}};
            // One untimed pass, so that neither side pays for filling the page cache.
            (void)curl({"warm-up", false, false}, port, uploadFile);
            std::printf("HTTP client vs curl %s against nginx on loopback; best of %d rounds\n",
                        "7.88 (libcurl, same OpenSSL)", rounds);
            std::printf("%-16s %14s %14s %8s\n", "transfer", "Kestrava Gb/s", "curl Gb/s", "ratio");
            for (const Transfer& t : transfers) {
                if (std::string(t.name).find(only) == std::string::npos) continue;
                const std::uint16_t target = t.tls ? tlsPort : port;
                const std::int64_t bytes = t.upload ? uploadBytes : downloadBytes;
                double best = 0, bestCurl = 0;
                for (int r = 0; r < rounds; ++r) {
                    const double a = ours(t, target);
                    const double b = curl(t, target, uploadFile);
                    if (a < 0 || b < 0) status = 1;
                    best = std::max(best, gigabits(bytes, a));
                    bestCurl = std::max(bestCurl, gigabits(bytes, b));
                }
                std::printf("%-16s %14.2f %14.2f %8.2f\n", t.name, best, bestCurl,
                            bestCurl > 0 ? best / bestCurl : 0.0);
                std::fflush(stdout);
            }
            std::printf("Sizes: download %lld bytes, upload %lld bytes; Gb/s = 10^9 bits per second.\n",
                        static_cast<long long>(downloadBytes), static_cast<long long>(uploadBytes));
        }
    }
    std::error_code ignored;
    fs::remove(uploadFile, ignored);
    fs::remove_all(folder, ignored);
    return status;
}
