#include "LoadEngine/Types/LoadEngineError.hpp"

#include "Platform/SystemErrorText.hpp"

#include <cstring>

namespace kestrava::load {

LoadEngineError::LoadEngineError(Value value) : std::runtime_error(describe(value)), value_(std::move(value)) {}

std::string LoadEngineError::describe(const Value& value) {
    if (auto* s = std::get_if<InvalidSession>(&value))
        return "Token de sessão do Bombardeio inválido: " + std::to_string(s->count) + " bytes (o esperado são 16).";
    const auto& sys = std::get<System>(value);
    return "Não foi possível preparar o motor do Bombardeio (" + sys.operation + ": " + systemErrorText(sys.code) +
           ", errno " + std::to_string(sys.code) + ").";
}

}  // namespace kestrava::load
