// Why the advertising network could not load or show an advert.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::chartboost {

enum class CBImpressionError : std::int32_t {
    Internal,
    InternetUnavailable,
    TooManyConnections,
    WrongOrientation,
    FirstSessionInterstitialsDisabled,
    NetworkFailure,
    NoAdFound,
    SessionNotStarted,
    ImpressionAlreadyVisible,
    NoHostActivity,
    UserCancellation,
    InvalidLocation,
    VideoUnAvailable,
    VideoIdMissing,
    ErrorPlayingVideo,
    InvalidResponse,
    AssetsDownloadFailure,
    ErrorCreatingView,
    ErrorDisplayingView,
    IncompatibleAPIVersion,
    ErrorLoadingWebView,
    AssetPrefetchInProgress,
    EmptyLocalVideoList,
    EndPointDisabled,
    PendingImpressionError,
};

std::string_view Name(CBImpressionError error);
// Case-sensitive, as the names are written in settings files.
std::optional<CBImpressionError> ImpressionErrorFromName(std::string_view name);

}  // namespace platform::chartboost
