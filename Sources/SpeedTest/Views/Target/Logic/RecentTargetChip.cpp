#include "SpeedTest/Views/Target/Logic/RecentTargetChip.hpp"

namespace kestrava {

RecentTargetChip RecentTargetChip::make(const LANTarget& target) {
    RecentTargetChip chip;
    const std::string ip = target.host.description();
    std::string address;
    if (target.isProbe.value_or(false)) {
        chip.symbol = "bolt.horizontal.circle.fill";
        chip.tinted = true;
        address = ip;
        chip.help = "Testar de novo com o Kestrava Probe em " + ip;
    } else {
        if (target.https) chip.symbol = "lock.fill";
        address = ip + ":" + std::to_string(target.port);
        chip.help = "Testar de novo com " + target.urlText();
    }
    chip.text = target.name ? *target.name + " · " + address : address;
    chip.forgetTitle = "Esquecer " + address;
    return chip;
}

}  // namespace kestrava
