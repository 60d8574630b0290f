// Settings of the simulated advertising network (--ad-network FILE).
#include <nlohmann/json.hpp>

#include "platform/chartboost/network_settings.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = nlohmann::json::parse(fuzz::Bytes(data, size), nullptr, false);
    if (document.is_discarded()) return 0;
    std::string error;
    if (const auto settings = platform::chartboost::ParseNetworkSettings(document, error)) {
        settings->For("Default");
        for (const auto& [location, ignored] : settings->locations) settings->For(location);
    }
    return 0;
}
