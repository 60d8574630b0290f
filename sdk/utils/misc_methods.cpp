#include "sdk/utils/misc_methods.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/core/app_state.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/graphic.hpp"
#include "engine/ui/selectable.hpp"

namespace Tarvo::Core::Utils {
namespace {

// Accepts null, and rejects an object already being destroyed even if it still reports itself
// active.
bool ActiveInHierarchy(const engine::GameObject* object) {
    return object && object->activeInHierarchy() && !object->IsDestroying();
}

struct TvDeviceQuery {
    bool (*isTv)() = nullptr;
};

// The probe grid, built once per application from the screen of the first probe.
struct CastingPoints {
    std::optional<std::vector<engine::Vector2>> points;
};

constexpr std::int64_t kTicksPerDay = 24LL * 60 * 60 * engine::DateTime::TicksPerSecond;

// Days from 0001-01-01 (a Monday in the Gregorian calendar) to 1 January of `year`.
std::int64_t DaysBeforeYear(std::int64_t year) {
    const std::int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

}  // namespace

std::int32_t MiscMethods::WeekOfYear() {
    const std::int64_t days = engine::DateTime::NowTicks() / kTicksPerDay;
    std::int64_t year = days / 366 + 1;  // never past the real year; walk forward from here
    while (DaysBeforeYear(year + 1) <= days) ++year;
    const std::int64_t dayOfYear = days - DaysBeforeYear(year);
    constexpr std::int64_t kFriday = 4;  // days from Monday
    const std::int64_t firstDayFromMonday = DaysBeforeYear(year) % 7;
    const std::int64_t sinceFriday = (firstDayFromMonday - kFriday + 7) % 7;
    return static_cast<std::int32_t>((dayOfYear + sinceFriday) / 7 + 1);
}

float MiscMethods::GetMovingAverage(std::list<float>& pastData, float newData, std::int32_t dataSize) {
    if (dataSize < 1)
        throw std::invalid_argument("GetMovingAverage needs a window of at least 1 value, not " +
                                    std::to_string(dataSize));
    if (pastData.size() >= static_cast<std::size_t>(dataSize)) pastData.pop_front();
    pastData.push_back(newData);
    float sum = 0;
    for (const float value : pastData) sum += value;
    return sum / static_cast<float>(pastData.size());
}

void MiscMethods::SetAllActive(bool active, std::span<engine::GameObject* const> gameObjects) {
    for (auto* object : gameObjects)
        if (object) object->SetActive(active);
}

void MiscMethods::SetTvDeviceQuery(bool (*isTv)()) { engine::AppState<TvDeviceQuery>().isTv = isTv; }

bool MiscMethods::SelectActiveButton(engine::GameObject* go) {
    const auto isTv = engine::AppState<TvDeviceQuery>().isTv;
    if (isTv && !isTv()) return false;
    auto* events = engine::EventSystem::current();
    engine::GameObject* target = go;
    if (!ActiveInHierarchy(target)) target = events ? events->currentSelectedGameObject() : nullptr;
    if (!ActiveInHierarchy(target)) target = GetActiveSelectable();
    // Without an event system there is nothing to hold a selection.
    if (!target || !events) return false;
    events->SetSelectedGameObject(target);
    return true;
}

bool MiscMethods::IsCurrentSelectedObject(const engine::GameObject* go) {
    auto* events = engine::EventSystem::current();
    return events && go && events->currentSelectedGameObject() == go;
}

engine::GameObject* MiscMethods::GetActiveSelectable() {
    // Gathered once per search and reused for all points; canvases without a raycaster are left
    // out.
    std::vector<engine::GraphicRaycaster*> raycasters;
    for (auto* canvas : engine::Canvas::ActiveCanvases())
        if (auto* raycaster = canvas->gameObject()->GetComponent<engine::GraphicRaycaster>())
            raycasters.push_back(raycaster);
    // Points form the outer loop, so grid position decides before canvas order does.
    for (const auto point : GetCastingPoints())
        if (auto* hit = RaycastFromPoint(raycasters, point)) return hit;
    return nullptr;
}

engine::GameObject* MiscMethods::RaycastFromPoint(const std::vector<engine::GraphicRaycaster*>& raycasters,
                                                  engine::Vector2 point) {
    // A graphic without a selectable does not end the search: the next graphic at the same point
    // is tried, then the next raycaster.
    for (auto* raycaster : raycasters)
        for (auto* graphic : raycaster->Raycast(point))
            if (IsValidButton(graphic->gameObject())) return graphic->gameObject();
    return nullptr;
}

bool MiscMethods::IsValidButton(const engine::GameObject* hit) {
    return hit && hit->GetComponent<engine::Selectable>() != nullptr;
}

const std::vector<engine::Vector2>& MiscMethods::GetCastingPoints() {
    // Kept like a camera's viewport grid: later screen changes do not move it.
    auto& castingPoints = engine::AppState<CastingPoints>().points;
    if (!castingPoints) {
        castingPoints.emplace();
        castingPoints->reserve(400);
        const auto width = static_cast<float>(engine::Screen::width());
        const auto height = static_cast<float>(engine::Screen::height());
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) {
                // Viewport y grows upwards, screen y downwards; keep the bottom row on screen.
                const float y = std::min(height * (1.0f - static_cast<float>(j) * 0.05f), height - 0.5f);
                castingPoints->push_back({width * static_cast<float>(i) * 0.05f, y});
            }
    }
    return *castingPoints;
}

}  // namespace Tarvo::Core::Utils
