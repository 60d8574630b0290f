/*
 * Decides by scheme first, in any letter case: https needs only a non-empty host, http is left to
 * the engine's loopback test, and anything else is refused.
 */
#include "sdk/data/secure_address.hpp"

#include <strings.h>

#include <string>

#include "engine/net/web_request.hpp"

namespace Tarvo::Core::DataManagement {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The host of "http://[user@]host[:port][/...]" as written, without brackets.
std::string_view HostOf(std::string_view afterScheme) {
    std::string_view authority = afterScheme.substr(0, afterScheme.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is cut at the bracket: "user@[::1]:8443"
    // becomes "[::1]:8443", then "::1". An unclosed bracket yields an empty host, which is
    // refused.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        return close == std::string_view::npos ? std::string_view() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace

bool IsSecureOrLoopbackUrl(std::string_view url) {
    if (StartsWithNoCase(url, "https://")) return !HostOf(url.substr(8)).empty();
    if (StartsWithNoCase(url, "http://")) return engine::IsLoopbackUrl(url);
    return false;
}

}  // namespace Tarvo::Core::DataManagement
