/*
 * Hands out one CBLocation per name from a registry held in the application's state, creating it
 * on first request.
 */
#include "platform/chartboost/cb_location.hpp"

#include <map>
#include <memory>

#include "engine/core/app_state.hpp"

namespace platform::chartboost {

struct LocationRegistry {
    std::map<std::string, std::unique_ptr<CBLocation>, std::less<>> byName;

    const CBLocation& Get(std::string_view name) {
        auto it = byName.find(name);
        // The object is held by pointer, so its address stays the same as the map grows; callers
        // compare and store that address.
        if (it == byName.end())
            it =
                byName.emplace(std::string(name), std::unique_ptr<CBLocation>(new CBLocation(std::string(name)))).first;
        return *it->second;
    }
};

const CBLocation& CBLocation::Default() { return locationFromName("Default"); }

const CBLocation& CBLocation::locationFromName(std::string_view name) {
    return engine::AppState<LocationRegistry>().Get(name);
}

}  // namespace platform::chartboost
