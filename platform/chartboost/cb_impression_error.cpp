/*
 * Converts impression errors to names and back through one table indexed by the enum's value, so
 * both directions agree.
 */
#include "platform/chartboost/cb_impression_error.hpp"

#include <array>

namespace platform::chartboost {
namespace {

// Entries must stand in the enum's order, since the position is the value.
constexpr std::array<std::string_view, 25> kNames{
    "Internal",
    "InternetUnavailable",
    "TooManyConnections",
    "WrongOrientation",
    "FirstSessionInterstitialsDisabled",
    "NetworkFailure",
    "NoAdFound",
    "SessionNotStarted",
    "ImpressionAlreadyVisible",
    "NoHostActivity",
    "UserCancellation",
    "InvalidLocation",
    "VideoUnAvailable",
    "VideoIdMissing",
    "ErrorPlayingVideo",
    "InvalidResponse",
    "AssetsDownloadFailure",
    "ErrorCreatingView",
    "ErrorDisplayingView",
    "IncompatibleAPIVersion",
    "ErrorLoadingWebView",
    "AssetPrefetchInProgress",
    "EmptyLocalVideoList",
    "EndPointDisabled",
    "PendingImpressionError",
};
// Compares sizes only (24 + 1 = 25); two swapped entries would still compile.
static_assert(kNames.size() == static_cast<std::size_t>(CBImpressionError::PendingImpressionError) + 1);

}  // namespace

std::string_view Name(CBImpressionError error) {
    // A negative value turns into a huge index here, so the range check below sends it to the
    // fallback name as well.
    const auto index = static_cast<std::size_t>(error);
    return index < kNames.size() ? kNames[index] : "Internal";
}

std::optional<CBImpressionError> ImpressionErrorFromName(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<CBImpressionError>(i);
    return std::nullopt;
}

}  // namespace platform::chartboost
