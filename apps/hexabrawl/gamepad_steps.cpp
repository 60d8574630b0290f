#include "apps/hexabrawl/gamepad_steps.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/driver/driver.hpp"

namespace {

using Words = std::vector<std::string>;

constexpr int kLongestHold = 24 * 60 * 60 * 60;  // a day of frames

bool ParseFrames(const std::string& word, int& frames, std::string& error) {
    const auto [end, result] = std::from_chars(word.data(), word.data() + word.size(), frames);
    if (result != std::errc() || end != word.data() + word.size() || frames < 1 || frames > kLongestHold)
        return error = "not a count of frames (1 to a day's): " + word, false;
    return true;
}

// A trigger rests at 0: a negative value is a mistake in the script, not a position.
bool ParseAxisValue(engine::GamepadAxis axis, const std::string& word, float& value, std::string& error) {
    const bool trigger = axis == engine::GamepadAxis::LeftTrigger || axis == engine::GamepadAxis::RightTrigger;
    const float lowest = trigger ? 0.0f : -1.0f;
    const auto [end, result] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (result == std::errc() && end == word.data() + word.size() && std::isfinite(value) && value >= lowest &&
        value <= 1)
        return true;
    error = (trigger ? "not a trigger value from 0 to 1: " : "not an axis value from -1 to 1: ") + word;
    return false;
}

}  // namespace

GamepadSupport::GamepadSupport(engine::Application& application, std::filesystem::path mappingsFile)
    : application_(application), mappingsFile_(std::move(mappingsFile)) {}

GamepadSupport::~GamepadSupport() = default;

void GamepadSupport::Start() {
    std::string error;
    if (!Bridge(error)) engine::Debug::LogWarning("No game controllers (" + error + ")");
}

engine::render::GamepadBridge* GamepadSupport::Bridge(std::string& error) {
    if (!bridge_) bridge_ = engine::render::GamepadBridge::Start(application_, mappingsFile_, error);
    return bridge_.get();
}

void GamepadSupport::AddSteps(engine::Driver& driver) {
    driver.AddStep("pad", [this](const Words& words, std::string& error) {
        if (words.empty() || words.size() > 2) return error = "'pad' expects: pad BUTTON [FRAMES]", false;
        const auto button = engine::GamepadButtonFromName(words[0]);
        if (button == engine::GamepadButton::Count) return error = "pad: unknown button " + words[0], false;
        int frames = 1;
        if (words.size() == 2 && !ParseFrames(words[1], frames, error)) return error = "pad: " + error, false;
        auto* bridge = Bridge(error);
        if (!bridge || !bridge->SetVirtualButton(button, true, error)) return error = "pad: " + error, false;
        application_.StepFrames(frames);
        return bridge->SetVirtualButton(button, false, error) || (error = "pad: " + error, false);
    });
    driver.AddStep("pad-axis", [this](const Words& words, std::string& error) {
        if (words.size() < 2 || words.size() > 3) return error = "'pad-axis' expects: pad-axis AXIS VALUE [FRAMES]", false;
        const auto axis = engine::GamepadAxisFromName(words[0]);
        if (axis == engine::GamepadAxis::Count) return error = "pad-axis: unknown axis " + words[0], false;
        float value = 0;
        if (!ParseAxisValue(axis, words[1], value, error)) return error = "pad-axis: " + error, false;
        int frames = 0;
        if (words.size() == 3 && !ParseFrames(words[2], frames, error)) return error = "pad-axis: " + error, false;
        auto* bridge = Bridge(error);
        if (!bridge || !bridge->SetVirtualAxis(axis, value, error)) return error = "pad-axis: " + error, false;
        if (frames == 0) return true;
        application_.StepFrames(frames);
        return bridge->SetVirtualAxis(axis, 0, error) || (error = "pad-axis: " + error, false);
    });
    driver.AddStep("pad-unplug", [this](const Words& words, std::string& error) {
        if (!words.empty()) return error = "'pad-unplug' expects no arguments", false;
        auto* bridge = Bridge(error);
        return (bridge && bridge->UnplugVirtual(error)) || (error = "pad-unplug: " + error, false);
    });
}
