#include "SpeedTest/Load/LoadSettings/LoadStreamDirectionTexts.hpp"

namespace kestrava {

using load::LoadStreamDirection;

std::string_view LoadStreamDirectionTexts::title(LoadStreamDirection d) {
    switch (d) {
    case LoadStreamDirection::download: return "Download";
    case LoadStreamDirection::upload: return "Upload";
    case LoadStreamDirection::both: break;
    }
    return "Os dois";
}

std::string_view LoadStreamDirectionTexts::label(LoadStreamDirection d) {
    switch (d) {
    case LoadStreamDirection::download: return "Probe \xE2\x86\x92 computador";
    case LoadStreamDirection::upload: return "computador \xE2\x86\x92 Probe";
    case LoadStreamDirection::both: break;
    }
    return "nos dois sentidos";
}

std::string_view LoadStreamDirectionTexts::shortLabel(LoadStreamDirection d) {
    switch (d) {
    case LoadStreamDirection::download: return "download";
    case LoadStreamDirection::upload: return "upload";
    case LoadStreamDirection::both: break;
    }
    return "os dois sentidos";
}

}  // namespace kestrava
