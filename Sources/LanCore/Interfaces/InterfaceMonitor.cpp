#include "LanCore/Interfaces/InterfaceMonitor.hpp"

#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "Platform/MainExecutor.hpp"

namespace kestrava {

InterfaceMonitor::InterfaceMonitor(MainExecutor& executor) : InterfaceMonitor(executor, Options{}) {}

InterfaceMonitor::InterfaceMonitor(MainExecutor& executor, Options options)
    : executor_(executor), options_(std::move(options)), self_(std::make_shared<InterfaceMonitor*>(this)) {
    if (!options_.snapshot) options_.snapshot = [] { return InterfaceInventory::snapshot(); };
    if (!options_.pathWatcher) options_.pathWatcher = [] { return PathWatcher::system(); };
    if (!options_.now) options_.now = [] { return Clock::now(); };
    if (!options_.runner) {
        jobs_ = std::make_unique<BackgroundJobs>("Kestrava.interfaces.refresh");
        options_.runner = [jobs = jobs_.get()](std::function<void()> job) { jobs->run(std::move(job)); };
    }
}

InterfaceMonitor::~InterfaceMonitor() {
    stop();
    self_.reset();  // posted jobs find nothing from now on
    jobs_.reset();  // waits for a snapshot still being read
}

void InterfaceMonitor::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    std::weak_ptr<InterfaceMonitor*> weak = self_;
    options_.runner([snapshot = options_.snapshot, &executor = executor_, weak] {
        auto list = snapshot();
        executor.post([weak, list = std::move(list)]() mutable {
            if (auto self = weak.lock()) (*self)->publish(std::move(list));
        });
    });
}

void InterfaceMonitor::publish(std::vector<NetInterface> list) {
    if (list != interfaces_) {
        interfaces_ = std::move(list);
        interfacesObservers_.notify();
    }
    const auto now = options_.now();
    if (now != lastUpdate_) {
        lastUpdate_ = now;
        lastUpdateObservers_.notify();
    }
    refreshing_ = false;
}

void InterfaceMonitor::start() {
    if (started_) return;
    started_ = true;
    const auto generation = ++generation_;
    refresh();
    if ((pathWatcher_ = options_.pathWatcher ? options_.pathWatcher() : nullptr)) {
        std::weak_ptr<InterfaceMonitor*> weak = self_;
        const bool watching = pathWatcher_->start([weak, &executor = executor_] {
            executor.post([weak] {
                if (auto self = weak.lock())
                    if (!(*self)->refreshing_) (*self)->refresh();
            });
        });
        if (!watching) pathWatcher_.reset();  // the periodic refresh still runs
    }
    scheduleTick(generation);
}

void InterfaceMonitor::scheduleTick(std::uint64_t generation) {
    std::weak_ptr<InterfaceMonitor*> weak = self_;
    executor_.postAfter(options_.period, [weak, generation] {
        auto self = weak.lock();
        if (!self) return;
        InterfaceMonitor& monitor = **self;
        if (!monitor.started_ || monitor.generation_ != generation) return;
        if (!monitor.refreshing_) monitor.refresh();
        monitor.scheduleTick(generation);
    });
}

void InterfaceMonitor::stop() {
    if (!started_) return;
    started_ = false;
    ++generation_;
    // The periodic wait ends early; like a finished wait it is followed by one
    // refresh request (dropped when one is in flight), then the task is over.
    std::weak_ptr<InterfaceMonitor*> weak = self_;
    executor_.post([weak] {
        if (auto self = weak.lock())
            if (!(*self)->refreshing_) (*self)->refresh();
    });
    if (pathWatcher_) {
        pathWatcher_->stop();
        pathWatcher_.reset();
    }
}

std::optional<NetInterface> InterfaceMonitor::interface(const std::optional<std::string>& name) const {
    if (!name) return std::nullopt;
    for (const auto& i : interfaces_)
        if (i.bsdName == *name) return i;
    return std::nullopt;
}

std::vector<NetInterface> InterfaceMonitor::selectable() const {
    std::vector<NetInterface> out;
    for (const auto& i : interfaces_)
        if (i.isSelectable()) out.push_back(i);
    return out;
}

std::optional<NetInterface> InterfaceMonitor::primary() const {
    for (const auto& i : interfaces_)
        if (i.isPrimary) return i;
    return std::nullopt;
}

}  // namespace kestrava
