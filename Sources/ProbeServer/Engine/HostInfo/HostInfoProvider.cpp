#include "ProbeServer/Engine/HostInfo/HostInfoProvider.hpp"

#include "LanCore/Interfaces/InterfaceInventory.hpp"
#include "Platform/Threads/BackgroundJobs.hpp"
#include "Platform/UptimeClock.hpp"

namespace kestrava {

HostInfoProvider::HostInfoProvider(std::string version) : HostInfoProvider(std::move(version), Options{}) {}

HostInfoProvider::HostInfoProvider(std::string version, Options options)
    : version_(std::move(version)), options_(std::move(options)) {
    if (!options_.fixed) options_.fixed = [] { return readFixed(); };
    if (!options_.computerName) options_.computerName = [] { return HostSystem::computerName(); };
    if (!options_.interfaces) options_.interfaces = [] { return readInterfaces(); };
    if (!options_.now) options_.now = [] { return UptimeClock::now(); };
    if (!options_.runner) {
        jobs_ = std::make_unique<BackgroundJobs>("Kestrava.probe.hostinfo");
        options_.runner = [jobs = jobs_.get()](std::function<void()> job) { jobs->run(std::move(job)); };
    }
    fixed_ = options_.fixed();
}

HostInfoProvider::~HostInfoProvider() { jobs_.reset(); }

std::pair<std::string, std::string> HostInfoProvider::osTexts(const std::map<std::string, std::string>& release,
                                                              const std::optional<std::string>& kernelRelease) {
    auto value = [&](const char* key) -> std::string {
        auto it = release.find(key);
        return it == release.end() ? std::string() : it->second;
    };
    std::string osShort;
    const std::string name = value("NAME"), versionId = value("VERSION_ID"), pretty = value("PRETTY_NAME");
    if (!name.empty())
        osShort = versionId.empty() ? name : name + " " + versionId;
    else if (!pretty.empty())
        osShort = pretty;
    else
        osShort = "Linux";
    const std::string os = kernelRelease && !kernelRelease->empty() ? osShort + " (" + *kernelRelease + ")" : osShort;
    return {os, osShort};
}

std::optional<std::string> HostInfoProvider::topology(const std::vector<HostSystem::CpuLevel>& levels) {
    if (levels.size() < 2) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].count < 1) continue;
        if (!out.empty()) out += " + ";
        out += std::to_string(levels[i].count) + " " + levels[i].name.value_or("nível " + std::to_string(i));
    }
    if (out.empty()) return std::nullopt;
    return out;
}

HostInfoProvider::Fixed HostInfoProvider::readFixed() {
    Fixed f;
    std::tie(f.os, f.osShort) = osTexts(HostSystem::osRelease(), HostSystem::kernelRelease());
    f.cpuCount = HostSystem::onlineProcessors();
    f.model = HostSystem::productName();
    f.hardwareModel = HostSystem::machine();
    // Without a brand text the architecture is the best name a Linux host has.
    f.cpuModel = HostSystem::cpuModel().value_or(HostSystem::machine().value_or("CPU"));
    f.cpuTopology = topology(HostSystem::cpuLevels());
    return f;
}

std::vector<ProbeHostInfo::Interface> HostInfoProvider::readInterfaces() {
    return ProbeHostInfo::describe(InterfaceInventory::snapshot());
}

void HostInfoProvider::store(std::string name, std::vector<ProbeHostInfo::Interface> interfaces, UptimeInstant at) {
    std::lock_guard lock(cacheMutex_);
    cache_.name = std::move(name);
    cache_.interfaces = std::move(interfaces);
    cache_.loadedAt = at;
    cache_.refreshing = false;
}

ProbeHostInfo HostInfoProvider::snapshot(Duration maxAge) {
    const UptimeInstant now = options_.now();
    Cache copy;
    {
        std::lock_guard lock(cacheMutex_);
        copy = cache_;
    }
    if (!copy.loadedAt || now - *copy.loadedAt > maxAge) {
        copy.name = options_.computerName();
        copy.interfaces = options_.interfaces();
        copy.loadedAt = now;
        store(copy.name, *copy.interfaces, now);
    }
    return compose(copy);
}

ProbeHostInfo HostInfoProvider::cachedSnapshot() {
    const UptimeInstant now = options_.now();
    bool claimed = false;
    Cache copy;
    {
        std::lock_guard lock(cacheMutex_);
        const bool due = !cache_.loadedAt || now - *cache_.loadedAt > defaultMaxAge;
        if (due && !cache_.refreshing) {
            cache_.refreshing = true;
            claimed = true;
        }
        copy = cache_;
    }
    if (claimed)
        options_.runner([this] {
            auto name = options_.computerName();
            auto interfaces = options_.interfaces();
            store(std::move(name), std::move(interfaces), options_.now());
        });
    if (!copy.loadedAt) {
        copy.name = options_.computerName();
        copy.interfaces.reset();
    }
    return compose(copy);
}

void HostInfoProvider::setLoadCapability(std::optional<ProbeLoadCapability> capability) {
    std::lock_guard lock(loadMutex_);
    loadCapability_ = capability;
}

ProbeHostInfo HostInfoProvider::compose(const Cache& cache) const {
    ProbeHostInfo info;
    info.name = cache.name;
    info.interfaces = cache.interfaces.value_or(std::vector<ProbeHostInfo::Interface>{});
    info.os = fixed_.os;
    info.osShort = fixed_.osShort;
    info.model = fixed_.model;
    info.hardwareModel = fixed_.hardwareModel;
    info.cpuModel = fixed_.cpuModel;
    info.cpuCount = fixed_.cpuCount;
    info.cpuTopology = fixed_.cpuTopology;
    info.version = version_;
    {
        std::lock_guard lock(loadMutex_);
        info.load = loadCapability_;
    }
    info.peer = peerEnabled_.load();
    return info;
}

}  // namespace kestrava
