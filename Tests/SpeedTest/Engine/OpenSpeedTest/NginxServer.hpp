#pragma once
// Debian's nginx as the tests' OpenSpeedTest server: a child process with its
// own prefix, pid and log files in a temporary folder, set up from the
// nginx.conf beside this file, on free ports of 127.0.0.1. It is stopped when
// the object goes, and killed with this process should the test die first.
#include "SpeedTest/HTTP/TestTLS.hpp"
#include "Support/FreePort.hpp"
#include "Support/TempFolder.hpp"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrava::testing {

class NginxServer {
public:
    static constexpr const char* program = "/usr/sbin/nginx";

    static bool installed() { return ::access(program, X_OK) == 0; }

    // Starts nginx and waits until every port listens; running() tells
    // whether that worked (the error log says why not).
    NginxServer() {
        namespace fs = std::filesystem;
        fs::create_directories(folder_ / "www");
        fs::create_directories(folder_ / "empty");
        // The file the download connections fetch over and over; a hole reads
        // as zeros and costs no disk.
        { std::ofstream(folder_ / "www" / "downloading"); }
        fs::resize_file(folder_ / "www" / "downloading", 32ull << 20);
        std::ofstream(folder_ / "www" / "upload") << "ok\n";
        const auto& certificates = TestCertificates::shared();
        fs::copy_file(certificates.selfSignedCertificate, folder_ / "cert.pem");
        fs::copy_file(certificates.selfSignedKey, folder_ / "key.pem");

        for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
            stop();
            plainPort = freePort();
            tlsPort = freePort();
            otherPort = freePort();
            smallUploadPort = freePort();
            writeConfiguration();
            start();
            running_ = waitUntilListening();
        }
    }

    ~NginxServer() { stop(); }
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool running() const { return running_; }
    std::string errorLog() const { return read("error.log"); }
    // One line per request of the OpenSpeedTest server: request line,
    // User-Agent, Range and Content-Length.
    std::string accessLog() const { return read("access.log"); }

    std::uint16_t plainPort = 0;        // the OpenSpeedTest server over HTTP
    std::uint16_t tlsPort = 0;          // the same over HTTPS, its own certificate
    std::uint16_t otherPort = 0;        // a web server with nothing of OpenSpeedTest
    std::uint16_t smallUploadPort = 0;  // the server behind a 1 MiB body limit

private:
    std::string read(const std::string& name) const {
        std::ifstream in(folder_ / name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void writeConfiguration() {
        std::ifstream in(std::string(KESTRAVA_SOURCE_DIR) + "/Tests/SpeedTest/Engine/OpenSpeedTest/nginx.conf");
        std::ostringstream text;
        text << in.rdbuf();
        std::string conf = text.str();
        auto replace = [&](const std::string& from, const std::string& to) {
            for (std::size_t at = conf.find(from); at != std::string::npos; at = conf.find(from, at + to.size()))
                conf.replace(at, from.size(), to);
        };
        replace("@FOLDER@", folder_.path().string());
        replace("@PORT@", std::to_string(plainPort));
        replace("@TLS_PORT@", std::to_string(tlsPort));
        replace("@OTHER_PORT@", std::to_string(otherPort));
        replace("@SMALL_PORT@", std::to_string(smallUploadPort));
        std::ofstream(folder_ / "nginx.conf") << conf;
    }

    void start() {
        const std::string prefix = folder_.path().string() + "/";
        std::vector<std::string> arguments = {program,
                                              "-p",
                                              prefix,
                                              "-e",
                                              prefix + "error.log",
                                              "-c",
                                              prefix + "nginx.conf",
                                              "-g",
                                              "daemon off; master_process off;"};
        std::vector<char*> argv;
        for (auto& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls between fork and exec: this process has threads.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
    }

    static bool listening(std::uint16_t port) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(s);
        return ok;
    }

    bool waitUntilListening() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pid_ <= 0) return false;
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;  // it exited: a port was taken, or the setup is wrong
                return false;
            }
            if (listening(plainPort) && listening(tlsPort) && listening(otherPort) && listening(smallUploadPort))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_ || (done < 0 && errno != EINTR)) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        running_ = false;
    }

    TempFolder folder_;
    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace kestrava::testing
