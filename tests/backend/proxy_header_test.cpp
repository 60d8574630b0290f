#include "backend/proxy_header.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string Header(unsigned char command, unsigned char family, std::string addresses) {
    std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += static_cast<char>(command);
    header += static_cast<char>(family);
    header += static_cast<char>(addresses.size() >> 8);
    header += static_cast<char>(addresses.size() & 0xff);
    return header + addresses;
}

const std::string kIpv4Addresses("\x0a\x00\x00\x07\x7f\x00\x00\x01\x9c\x40\x01\xbb", 12);

TEST(ProxyHeader, NamesTheClientOfWellFormedHeadersAndRefusesTheRest) {
    const std::string ipv6Addresses = std::string("\x20\x01\x0d\xb8", 4) + std::string(11, '\0') + "\x01" +
                                      std::string(15, '\0') + "\x01" + "\x9c\x40\x01\xbb";
    struct Case {
        const char* what;
        std::string header;
        std::optional<std::string> client;
    };
    const Case cases[] = {
        {"TCP over IPv4", Header(0x21, 0x11, kIpv4Addresses), "10.0.0.7"},
        {"TCP over IPv6", Header(0x21, 0x21, ipv6Addresses), "2001:db8::1"},
        {"extras after the addresses", Header(0x21, 0x11, kIpv4Addresses + std::string("\x04\x00\x01\x00", 4)),
         "10.0.0.7"},
        {"LOCAL: the balancer's own check", Header(0x20, 0x00, ""), ""},
        {"an unspecified family", Header(0x21, 0x00, ""), ""},
        {"a Unix socket", Header(0x21, 0x31, std::string(216, 'x')), ""},
        {"IPv4 addresses cut short", Header(0x21, 0x11, kIpv4Addresses.substr(0, 8)), std::nullopt},
        {"IPv6 addresses cut short", Header(0x21, 0x21, kIpv4Addresses), std::nullopt},
        {"version 1 in a version 2 signature", Header(0x11, 0x11, kIpv4Addresses), std::nullopt},
        {"an unknown command", Header(0x22, 0x11, kIpv4Addresses), std::nullopt},
        {"longer than any balancer sends", Header(0x21, 0x11, kIpv4Addresses + std::string(600, 'x')), std::nullopt},
        {"a plain request instead", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", std::nullopt},
    };
    for (const auto& [what, header, client] : cases) {
        EXPECT_EQ(backend::ProxyHeaderClient(header), client) << what;
        // The fixed part alone tells how much follows, or that this is no header.
        const auto rest = backend::ProxyHeaderRest(std::string_view(header).substr(0, backend::kProxyHeaderFixedBytes));
        if (client) {
            EXPECT_EQ(rest, header.size() - backend::kProxyHeaderFixedBytes) << what;
        }
    }
    // A header and what follows it are not one header.
    EXPECT_EQ(backend::ProxyHeaderClient(Header(0x21, 0x11, kIpv4Addresses) + "GET"), std::nullopt);
}

}  // namespace
