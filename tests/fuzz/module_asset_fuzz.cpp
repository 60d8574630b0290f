// Module assets of every registered type (the SDK's and the advertising network's), loaded
// from JSON as the manager's template loads them.
#include "engine/assets/config_asset.hpp"
#include "sdk/ads/chartboost/chartboost_content.hpp"
#include "sdk/core/sdk_setup.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        fuzz::App();
        Tarvo::RegisterSdkContent();
        Tarvo::Ads::CB::RegisterChartboostContent();
        return true;
    }();
    (void)registered;
    engine::ConfigAssets::LoadFromJson("fuzz/asset.json", fuzz::Bytes(data, size));
    return 0;
}
