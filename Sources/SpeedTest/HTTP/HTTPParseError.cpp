#include "SpeedTest/HTTP/HTTPParseError.hpp"

#include "SpeedTest/HTTP/HTTPText.hpp"

namespace kestrava {

HTTPParseError::HTTPParseError(Kind k, std::string text)
    : std::runtime_error(describe(k, text)), kind(k), payload(std::move(text)) {}

std::string HTTPParseError::describe(Kind kind, const std::string& payload) {
    switch (kind) {
    case Kind::malformedStatusLine: return "linha de estado inválida (" + detail::firstCharacters(payload, 60) + ")";
    case Kind::malformedHeader: return "cabeçalho inválido (" + detail::firstCharacters(payload, 60) + ")";
    case Kind::invalidChunk: return "bloco chunked inválido (" + detail::firstCharacters(payload, 40) + ")";
    case Kind::headerTooLarge: return "cabeçalho da resposta grande demais";
    case Kind::invalidContentLength: return "Content-Length inválido";
    }
    return "resposta inválida";
}

}  // namespace kestrava
