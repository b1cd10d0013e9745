#include "Platform/SystemErrorText.hpp"

#include <cerrno>
#include <cstring>

namespace kestrava {

namespace {

const char* portuguese(int code) {
    switch (code) {
    case EMFILE: return "o processo esgotou seus descritores de arquivo";
    case ENFILE: return "o sistema esgotou seus descritores de arquivo";
    case ENOSPC: return "não há espaço livre no disco";
    case EACCES: return "permissão negada";
    case EPERM: return "operação não permitida";
    case EADDRINUSE: return "o endereço já está em uso";
    default: return nullptr;
    }
}

class Category : public std::error_category {
public:
    const char* name() const noexcept override { return "kestrava.errno"; }
    std::string message(int code) const override { return systemErrorText(code); }
    std::error_condition default_error_condition(int code) const noexcept override {
        return {code, std::generic_category()};
    }
};

}  // namespace

std::string systemErrorText(int code) {
    if (const char* text = portuguese(code)) return text;
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not live in buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

const std::error_category& systemErrorCategory() noexcept {
    static const Category category;
    return category;
}

}  // namespace kestrava
