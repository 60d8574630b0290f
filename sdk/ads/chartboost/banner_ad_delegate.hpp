// The network's banner: the network offers none, so it never goes on screen.
#pragma once

#include <cstdint>

#include "platform/chartboost/cb_location.hpp"
#include "sdk/ads/banner_delegate.hpp"

namespace Tarvo::Ads::CB {

class BannerAdDelegate final : public Core::Ads::BannerDelegate {
public:
    BannerAdDelegate(const platform::chartboost::CBLocation& location, std::int32_t priority)
        : BannerDelegate(location.name(), priority) {}

    void Show(Position) override {}
    engine::Rect GetRectOnScreen() override { return {}; }
    void Hide() override {}
};

}  // namespace Tarvo::Ads::CB
