#include "NginxServer.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrava::bench {

void raiseDescriptorLimit(rlim_t wanted) {
    rlimit limit{wanted, wanted};
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

pid_t spawnLogged(const std::vector<std::string>& arguments, const std::filesystem::path& output, rlim_t descriptors) {
    // Everything the child needs is built before the fork.
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string outputPath = output.string();
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (descriptors > 0) raiseDescriptorLimit(descriptors);
        std::FILE* out = std::freopen(outputPath.c_str(), "w", stdout);
        (void)out;
        ::dup2(STDOUT_FILENO, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

NginxServer::NginxServer(const std::filesystem::path& folder, const std::string& configuration, rlim_t descriptors) {
    const auto file = folder / "nginx.conf";
    std::ofstream(file) << configuration;
    pid_ = spawnLogged({"/usr/sbin/nginx", "-p", folder.string(), "-c", file.string(), "-g", "daemon off;"},
                       folder / "nginx.out", descriptors);
}

NginxServer::~NginxServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGQUIT);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::string responderConfiguration(const std::filesystem::path& folder, std::uint16_t port,
                                   const NginxResponder& responder) {
    std::ostringstream text;
    text << "worker_processes " << responder.workers << ";\n"
         << "worker_rlimit_nofile " << responder.descriptors << ";\n"
         << "user root;\n"
         << "pid " << (folder / "nginx.pid").string() << ";\n"
         << "error_log " << (folder / "logs/error.log").string() << " error;\n"
         << "events { worker_connections " << responder.workerConnections << "; use epoll; multi_accept on; }\n"
         << "http {\n  access_log off;\n  keepalive_requests 100000000;\n  keepalive_timeout 300s;\n"
         << "  client_body_temp_path " << (folder / "tmp").string() << ";\n"
         << "  server {\n    listen 127.0.0.1:" << port << " backlog=" << responder.backlog << " reuseport;\n"
         << "    location / { return 200 \"" << responder.body << "\"; }\n  }\n}\n";
    return text.str();
}

WrkReport parseWrk(const std::string& text) {
    WrkReport report;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Requests/sec:", 0) == 0) report.requestsPerSecond = std::stod(line.substr(13));
        if (const auto at = line.find("Socket errors:"); at != std::string::npos) report.socketErrors = line.substr(at);
    }
    return report;
}

}  // namespace kestrava::bench
