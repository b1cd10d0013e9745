#include "Platform/SystemErrorText.hpp"

#include <cerrno>
#include <cstring>

namespace kestrava {

namespace {

const char* portuguese(int code) {
    switch (code) {
    // Resources of this computer.
    case EMFILE: return "o processo esgotou seus descritores de arquivo";
    case ENFILE: return "o sistema esgotou seus descritores de arquivo";
    case ENOMEM:
    case ENOBUFS: return "memória insuficiente";
    case EACCES: return "permissão negada";
    case EPERM: return "operação não permitida";
    // Files and folders.
    case ENOSPC: return "não há espaço livre no disco";
    case EDQUOT: return "a cota de disco acabou";
    case EROFS: return "o disco é somente leitura";
    case ENOENT: return "o arquivo ou a pasta não existe";
    case ENOTDIR: return "um item do caminho não é uma pasta";
    case EISDIR: return "o caminho é uma pasta";
    case EEXIST: return "o arquivo já existe";
    case ENAMETOOLONG: return "o nome do arquivo é longo demais";
    case EIO: return "erro de leitura ou gravação no disco";
    // The network.
    case EADDRINUSE: return "o endereço já está em uso";
    case EADDRNOTAVAIL: return "o endereço não pertence a este computador";
    case ECONNREFUSED: return "conexão recusada";
    case ECONNRESET: return "conexão reiniciada pelo outro lado";
    case ECONNABORTED: return "conexão interrompida";
    case EPIPE: return "a conexão foi fechada pelo outro lado";
    case ENOTCONN: return "sem conexão";
    case ETIMEDOUT: return "tempo esgotado";
    case ENETDOWN: return "rede fora do ar";
    case ENETUNREACH: return "rede inalcançável";
    case EHOSTDOWN: return "host fora do ar";
    case EHOSTUNREACH: return "host inalcançável";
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

std::string systemErrorDetail(int code) {
    if (const char* text = portuguese(code)) return text;
    return systemErrorText(code) + " (" + std::to_string(code) + ")";
}

const std::error_category& systemErrorCategory() noexcept {
    static const Category category;
    return category;
}

}  // namespace kestrava
