// Small class-wide helpers: the week number, a moving average, an in-place shuffle, and focus
// handling for TV remotes and game controllers.
#pragma once

#include <cstdint>
#include <list>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/core/object.hpp"
#include "engine/core/random.hpp"

namespace engine {
class GraphicRaycaster;
}

namespace Tarvo::Core::Utils {

class MiscMethods {
public:
    // Week of the engine's local date: the first day of the year is in week 1, and every
    // Friday starts a new week.
    static std::int32_t WeekOfYear();
    // Drops the oldest value once `pastData` holds `dataSize` or more, appends `newData` and
    // returns the mean. Throws std::invalid_argument, changing nothing, when `dataSize` < 1.
    static float GetMovingAverage(std::list<float>& pastData, float newData, std::int32_t dataSize);
    // Swaps each position with a random one, in order (not every permutation is equally likely).
    template <class T>
    static void Shuffle(std::span<T> array) {
        const int count = static_cast<int>(array.size());
        for (int i = 0; i < count; ++i) {
            const int other = engine::Random::Range(0, count);
            using std::swap;
            swap(array[static_cast<std::size_t>(i)], array[static_cast<std::size_t>(other)]);
        }
    }
    // Sets the active state of every object present in the list.
    static void SetAllActive(bool active, std::span<engine::GameObject* const> gameObjects);

    // On TV devices: selects `go` when it is active, else keeps the current selection when
    // that is active, else selects the first selectable found on screen. Returns whether
    // something is selected; false on other devices, where nothing changes.
    static bool SelectActiveButton(engine::GameObject* go = nullptr);
    // How SelectActiveButton tells a TV; the SDK manager hands in its own when its state is
    // made. Until then the device counts as a TV, as the manager's first device type does.
    static void SetTvDeviceQuery(bool (*isTv)());
    static bool IsCurrentSelectedObject(const engine::GameObject* go);
    // A visible selectable control, found by probing a 20x20 grid of screen points in
    // columns from the bottom-left corner; none when no point hits one.
    static engine::GameObject* GetActiveSelectable();

private:
    static engine::GameObject* RaycastFromPoint(const std::vector<engine::GraphicRaycaster*>& raycasters,
                                                engine::Vector2 point);
    static bool IsValidButton(const engine::GameObject* hit);
    static const std::vector<engine::Vector2>& GetCastingPoints();
};

}  // namespace Tarvo::Core::Utils
