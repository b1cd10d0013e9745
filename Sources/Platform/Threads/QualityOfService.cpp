#include "Platform/Threads/QualityOfService.hpp"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestrava::detail {

int niceIncrement(QualityOfService qos) noexcept {
    switch (qos) {
    case QualityOfService::userInteractive:
    case QualityOfService::userInitiated:
    case QualityOfService::defaultClass: return 0;
    case QualityOfService::utility: return 5;
    case QualityOfService::background: return 10;
    }
    return 0;
}

namespace {
// On Linux PRIO_PROCESS with a thread id addresses that thread alone.
id_t threadID() noexcept { return static_cast<id_t>(syscall(SYS_gettid)); }
}  // namespace

int currentNice() noexcept {
    errno = 0;
    int value = getpriority(PRIO_PROCESS, threadID());
    return errno == 0 ? value : 0;
}

void applyToCurrentThread(QualityOfService qos, int baseNice) noexcept {
    int wanted = baseNice + niceIncrement(qos);
    if (wanted > 19) wanted = 19;
    if (wanted == currentNice()) return;
    (void)setpriority(PRIO_PROCESS, threadID(), wanted);
}

}  // namespace kestrava::detail
