#include "ProbeServer/Server/Load/LoadParser.hpp"

namespace kestrava {

std::string LoadParser::Failure::description() const {
    switch (kind) {
    case Kind::unknownType: return "unknownType " + std::to_string(value);
    case Kind::responseTooLarge: return "responseTooLarge " + std::to_string(value);
    case Kind::badUploadLength: return "badUploadLength " + std::to_string(value);
    }
    return "unknown";
}

}  // namespace kestrava
