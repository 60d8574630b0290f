/*
 * Turns one JSON configuration entry into plain fields, putting a default in place of each member
 * it cannot use.
 */
#include "sdk/ads/ad_delegate_metadata.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

constexpr std::int32_t kDefaultCacheLimit = 999;

// An explicit null counts as missing, so callers test one pointer for every case. The pointer
// leads into `node` and is valid only as long as that is.
const nlohmann::json* Member(const nlohmann::json& node, const char* key) {
    if (!node.is_object()) return nullptr;
    const auto it = node.find(key);
    return it == node.end() || it->is_null() ? nullptr : &*it;
}

std::string StringOr(const nlohmann::json& node, const char* key, std::string fallback) {
    const auto* member = Member(node, key);
    return member && member->is_string() ? member->get<std::string>() : fallback;
}

// A limit that does not fit is replaced, not clamped: 20 stays 20, while 3000000000 becomes 999.
std::int32_t CacheLimitOf(const nlohmann::json& node) {
    const auto* member = Member(node, "cacheLimit");
    if (!member || !member->is_number()) return kDefaultCacheLimit;
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    if (member->is_number_integer()) {
        // Unsigned values are compared in their own type, because the largest ones would turn
        // negative if read as signed.
        if (member->is_number_unsigned()) {
            const auto value = member->get<std::uint64_t>();
            return value <= static_cast<std::uint64_t>(kMax) ? static_cast<std::int32_t>(value) : kDefaultCacheLimit;
        }
        const auto value = member->get<std::int64_t>();
        return value >= kMin && value <= kMax ? static_cast<std::int32_t>(value) : kDefaultCacheLimit;
    }
    // 3.0 is a whole number written as a decimal; 3.5 is not one.
    const auto value = member->get<double>();
    // NaN fails the first test, since it differs from itself, and infinity fails the range test.
    // Both tests must precede the cast, which is undefined for values out of range.
    if (std::trunc(value) != value || value < kMin || value > kMax) return kDefaultCacheLimit;
    return static_cast<std::int32_t>(value);
}

}  // namespace

AdDelegateMetadata::AdDelegateMetadata(const nlohmann::json& node, std::string placementKey) {
    if (node.is_null()) return;
    network = StringOr(node, "network", "chartboost");
    placement = StringOr(node, "placement", std::move(placementKey));
    type = StringOr(node, "type", "interstitial");
    placementId = StringOr(node, "placementId", "Default");
    cacheLimit = CacheLimitOf(node);
}
