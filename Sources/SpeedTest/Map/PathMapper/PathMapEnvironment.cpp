#include "SpeedTest/Map/PathMapper/PathMapEnvironment.hpp"

#include "Platform/Host/HostSystem.hpp"
#include "Platform/Log/SystemLog.hpp"

namespace kestrava {

std::string PathMapEnvironment::systemComputerName() {
    std::string name = HostSystem::computerName();
    return name.empty() ? "Este computador" : name;
}

void PathMapEnvironment::systemLog(std::string_view line) {
    static SystemLog log("kestrava", "mapa");
    log.write(SystemLog::Type::info, line);
}

}  // namespace kestrava
