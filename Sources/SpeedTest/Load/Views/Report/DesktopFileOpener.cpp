#include "SpeedTest/Load/Views/Report/DesktopFileOpener.hpp"

#include "Platform/Desktop/DesktopOpener.hpp"

namespace kestrava {

void DesktopFileOpener::open(const std::filesystem::path& file) {
    auto command = command_;
    command.push_back(file.string());
    jobs_.run([command = std::move(command)] { DesktopOpener::run(command); });
}

}  // namespace kestrava
