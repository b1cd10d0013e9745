#include "LanCore/Interfaces/PathWatcher.hpp"

#include "Platform/Net/NetlinkWatcher.hpp"

namespace kestrava {

namespace {
class NetlinkPathWatcher final : public PathWatcher {
public:
    bool start(std::function<void()> onChange) override { return watcher_.start(std::move(onChange)); }
    void stop() override { watcher_.stop(); }

private:
    NetlinkWatcher watcher_;
};
}  // namespace

std::unique_ptr<PathWatcher> PathWatcher::system() { return std::make_unique<NetlinkPathWatcher>(); }

}  // namespace kestrava
