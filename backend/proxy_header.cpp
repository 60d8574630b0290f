#include "backend/proxy_header.hpp"

#include <arpa/inet.h>

namespace backend {

namespace {

constexpr std::string_view kSignature("\r\n\r\n\0\r\nQUIT\n", 12);
constexpr unsigned char kLocal = 0x20, kProxy = 0x21;
constexpr unsigned char kTcp4 = 0x11, kTcp6 = 0x21;

unsigned char Byte(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::string Address(int family, const char* raw) {
    char text[INET6_ADDRSTRLEN] = {};
    return inet_ntop(family, raw, text, sizeof text) ? std::string(text) : std::string();
}

}  // namespace

std::optional<std::size_t> ProxyHeaderRest(std::string_view fixed) {
    if (fixed.size() != kProxyHeaderFixedBytes || fixed.substr(0, kSignature.size()) != kSignature) return {};
    const unsigned char command = Byte(fixed, 12);
    if (command != kLocal && command != kProxy) return {};
    const std::size_t rest = (std::size_t{Byte(fixed, 14)} << 8) | Byte(fixed, 15);
    if (rest > kProxyHeaderMaxRestBytes) return {};
    return rest;
}

std::optional<std::string> ProxyHeaderClient(std::string_view header) {
    if (header.size() < kProxyHeaderFixedBytes) return {};
    const auto rest = ProxyHeaderRest(header.substr(0, kProxyHeaderFixedBytes));
    if (!rest || header.size() != kProxyHeaderFixedBytes + *rest) return {};
    if (Byte(header, 12) == kLocal) return std::string();
    const char* addresses = header.data() + kProxyHeaderFixedBytes;
    switch (Byte(header, 13)) {
        case kTcp4:  // source, destination, their ports
            if (*rest < 12) return {};
            return Address(AF_INET, addresses);
        case kTcp6:
            if (*rest < 36) return {};
            return Address(AF_INET6, addresses);
        default:
            return std::string();
    }
}

}  // namespace backend
