// The backend's advertising configuration document and its entries, as the ads module
// reads them: each list under its placement key, each entry one ad unit.
#include <nlohmann/json.hpp>

#include "sdk/ads/ad_delegate_metadata.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = nlohmann::json::parse(fuzz::Bytes(data, size), nullptr, false);
    if (document.is_discarded()) return 0;
    if (!document.is_object()) {
        AdDelegateMetadata(document, "default");
        return 0;
    }
    // A placement holds a list of entries, or an object whose member values are entries.
    for (const auto& [placement, entries] : document.items()) {
        if (!entries.is_array() && !entries.is_object()) {
            AdDelegateMetadata(entries, placement);
            continue;
        }
        for (const auto& entry : entries) AdDelegateMetadata(entry, placement);
    }
    return 0;
}
