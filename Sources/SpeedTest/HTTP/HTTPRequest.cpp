#include "SpeedTest/HTTP/HTTPRequest.hpp"

#include "SpeedTest/HTTP/HTTPText.hpp"

#include <algorithm>
#include <set>
#include <string_view>

namespace kestrava {

namespace {

bool isTokenCharacter(char c) noexcept {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) noexcept {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

bool isControl(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

// Target and Host: no controls and no blanks, which would end the request line.
bool isSafeWord(std::string_view text) noexcept {
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) { return isControl(c) || c == ' '; });
}

// A field value may hold blanks and tabs, never another control.
bool isSafeValue(std::string_view text) noexcept {
    return std::none_of(text.begin(), text.end(), [](char c) { return isControl(c) && c != '\t'; });
}

}  // namespace

HTTPRequestError::HTTPRequestError(const std::string& field)
    : std::runtime_error("Pedido HTTP recusado: caractere não permitido em " + field + ".") {}

HTTPRequest HTTPRequest::post(std::string target, std::int64_t bodyLength, std::vector<HTTPHeader> headers) {
    HTTPRequest request{"POST", std::move(target), std::move(headers), std::max<std::int64_t>(bodyLength, 0)};
    const bool typed = std::any_of(request.headers.begin(), request.headers.end(), [](const HTTPHeader& h) {
        return detail::equalsIgnoringCase(h.name, "content-type");
    });
    if (request.bodyLength >= 1 && !typed) request.headers.push_back({"Content-Type", "application/octet-stream"});
    return request;
}

std::string HTTPRequest::serializedHead(const std::string& hostHeader) const {
    if (!isToken(method)) throw HTTPRequestError("método");
    if (!isSafeWord(target)) throw HTTPRequestError("destino");
    if (!isSafeWord(hostHeader)) throw HTTPRequestError("Host");
    for (const HTTPHeader& header : headers) {
        if (!isToken(header.name)) throw HTTPRequestError("nome de cabeçalho");
        if (!isSafeValue(header.value)) throw HTTPRequestError("cabeçalho " + header.name);
    }

    std::set<std::string> named;
    for (const HTTPHeader& header : headers) named.insert(detail::asciiLower(header.name));

    std::string head;
    head.reserve(256);
    head += method + " " + target + " HTTP/1.1\r\n";
    head += "Host: " + hostHeader + "\r\n";
    if (!named.contains("user-agent")) head += std::string("User-Agent: ") + userAgent + "\r\n";
    if (!named.contains("accept")) head += "Accept: */*\r\n";
    if (!named.contains("accept-encoding")) head += "Accept-Encoding: identity\r\n";
    if (!named.contains("connection")) head += "Connection: keep-alive\r\n";
    // A negative length sends no body, like 0.
    if (method == "POST" || method == "PUT" || bodyLength > 0)
        head += "Content-Length: " + std::to_string(std::max<std::int64_t>(bodyLength, 0)) + "\r\n";
    for (const HTTPHeader& header : headers) head += header.name + ": " + header.value + "\r\n";
    head += "\r\n";
    return head;
}

}  // namespace kestrava
