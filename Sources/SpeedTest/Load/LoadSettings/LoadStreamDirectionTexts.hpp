#pragma once
#include <string_view>

#include "LoadEngine/Types/LoadStreamDirection.hpp"

namespace kestrava {

// The load test's texts for the engine's stream direction.
struct LoadStreamDirectionTexts {
    LoadStreamDirectionTexts() = delete;

    // "Download", "Upload", "Os dois".
    static std::string_view title(load::LoadStreamDirection direction);
    // "Probe → computador", "computador → Probe", "nos dois sentidos".
    static std::string_view label(load::LoadStreamDirection direction);
    // "download", "upload", "os dois sentidos".
    static std::string_view shortLabel(load::LoadStreamDirection direction);
};

}  // namespace kestrava
