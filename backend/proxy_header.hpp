// The PROXY protocol's version 2 header, which a balancer passing TLS through (HAProxy's
// send-proxy-v2) sends first on each connection: the client's address, which the connection
// itself no longer shows. Read in two exact steps, so nothing after it is consumed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace backend {

constexpr std::size_t kProxyHeaderFixedBytes = 16;
// Addresses and a few type-length-value extras; anything longer is refused.
constexpr std::size_t kProxyHeaderMaxRestBytes = 512;

// The number of bytes after the first 16, or none when these are no version 2 header.
std::optional<std::size_t> ProxyHeaderRest(std::string_view fixed);

// The client that a whole header names: its address, or "" when it names none (a LOCAL
// connection, as the balancer's own health checks make; an unspecified or non-IP family);
// none when the header is malformed.
std::optional<std::string> ProxyHeaderClient(std::string_view header);

}  // namespace backend
