#include "engine/render/gamepad_bridge.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

namespace engine::render {

namespace {

constexpr const char* kVirtualName = "Hexabrawl virtual controller";

struct OpenController {
    SDL_JoystickID id;
    SDL_GameController* controller;
    std::string name;
};

float AxisValue(SDL_GameController* controller, SDL_GameControllerAxis axis) {
    const float raw = static_cast<float>(SDL_GameControllerGetAxis(controller, axis));
    return std::clamp(raw / 32767.0f, -1.0f, 1.0f);
}

int RecordRumble(void* userdata, Uint16, Uint16) {
    ++*static_cast<int*>(userdata);
    return 0;
}

}  // namespace

struct GamepadBridge::State {
    Application* application = nullptr;
    FrameServiceToken poll = 0;
    std::vector<OpenController> open;
    int virtualIndex = -1;
    SDL_Joystick* virtualJoystick = nullptr;
    int virtualRumbles = 0;

    void Poll();
    void OpenNew();
    void CloseGone();
    void ReportCount(bool disconnected);
    void Rumble(float strength, int milliseconds);
    bool EnsureVirtual(std::string& error);
};

void GamepadBridge::State::OpenNew() {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (!SDL_IsGameController(index)) continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (std::any_of(open.begin(), open.end(), [id](const OpenController& c) { return c.id == id; })) continue;
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (!controller) {
            Debug::LogWarning(std::string("Gamepad >> cannot open a controller: ") + SDL_GetError());
            continue;
        }
        const char* name = SDL_GameControllerName(controller);
        open.push_back({id, controller, name ? name : "Controller"});
        Debug::Log("Gamepad >> connected: " + open.back().name);
        ReportCount(false);
    }
}

void GamepadBridge::State::CloseGone() {
    bool gone = false;
    for (auto it = open.begin(); it != open.end();) {
        if (SDL_GameControllerGetAttached(it->controller)) {
            ++it;
            continue;
        }
        Debug::Log("Gamepad >> disconnected: " + it->name);
        SDL_GameControllerClose(it->controller);
        it = open.erase(it);
        gone = true;
    }
    if (gone) ReportCount(true);
}

void GamepadBridge::State::ReportCount(bool disconnected) {
    const int count = static_cast<int>(open.size());
    std::string newest = open.empty() ? std::string() : open.back().name;
    if (disconnected)
        Gamepad::ReportDisconnected(count, std::move(newest));
    else
        Gamepad::ReportConnected(count, std::move(newest));
}

void GamepadBridge::State::Poll() {
    // Events are off for controllers (see Start), so their state is brought up to date here.
    SDL_GameControllerUpdate();
    CloseGone();
    OpenNew();
    GamepadSnapshot merged;
    for (const auto& c : open) {
        for (int b = 0; b < static_cast<int>(GamepadButton::Count); ++b)
            if (SDL_GameControllerGetButton(c.controller, static_cast<SDL_GameControllerButton>(b)))
                merged.buttons[static_cast<std::size_t>(b)] = true;
        for (int a = 0; a < static_cast<int>(GamepadAxis::Count); ++a) {
            const float value = AxisValue(c.controller, static_cast<SDL_GameControllerAxis>(a));
            auto& into = merged.axes[static_cast<std::size_t>(a)];
            if (std::fabs(value) > std::fabs(into)) into = value;
        }
    }
    Gamepad::ReportFrame(merged);
}

void GamepadBridge::State::Rumble(float strength, int milliseconds) {
    const auto level = static_cast<Uint16>(strength * 65535.0f);
    for (const auto& c : open)
        if (SDL_GameControllerHasRumble(c.controller))
            SDL_GameControllerRumble(c.controller, level, level, static_cast<Uint32>(std::max(0, milliseconds)));
}

bool GamepadBridge::State::EnsureVirtual(std::string& error) {
    if (virtualJoystick) return true;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
    desc.name = kVirtualName;
    desc.userdata = &virtualRumbles;
    desc.Rumble = RecordRumble;
    virtualIndex = SDL_JoystickAttachVirtualEx(&desc);
    if (virtualIndex < 0) return error = std::string("cannot attach a virtual controller: ") + SDL_GetError(), false;
    virtualJoystick = SDL_JoystickOpen(virtualIndex);
    if (!virtualJoystick) {
        error = std::string("cannot open the virtual controller: ") + SDL_GetError();
        SDL_JoystickDetachVirtual(virtualIndex);
        virtualIndex = -1;
        return false;
    }
    // Neutral triggers rest at the bottom of their range, not in its middle.
    SDL_JoystickSetVirtualAxis(virtualJoystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(virtualJoystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return true;
}

std::unique_ptr<GamepadBridge> GamepadBridge::Start(Application& application, const std::filesystem::path& mappingsFile,
                                                    std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("SDL's game controller support did not start: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GameControllerEventState(SDL_IGNORE);
    SDL_JoystickEventState(SDL_IGNORE);
    if (!mappingsFile.empty()) {
        const int added = SDL_GameControllerAddMappingsFromFile(mappingsFile.c_str());
        if (added < 0)
            Debug::LogError("Gamepad >> cannot read the controller mappings in " + mappingsFile.string() + ": " +
                            SDL_GetError());
        else if (added == 0)
            // SDL skips malformed lines silently; the player should hear the file did nothing.
            Debug::LogWarning("Gamepad >> no new controller mapping in " + mappingsFile.string() +
                              " (malformed lines, other systems' lines and controllers SDL already knows add none)");
        else
            Debug::Log("Gamepad >> " + std::to_string(added) + " controller mappings read from " +
                       mappingsFile.string());
    }
    auto state = std::make_unique<State>();
    state->application = &application;
    State* raw = state.get();
    state->poll = application.AddFrameService(FramePhase::PollInput, [raw] { raw->Poll(); });
    Gamepad::SetRumbleHandler([raw](float strength, int milliseconds) { raw->Rumble(strength, milliseconds); });
    return std::unique_ptr<GamepadBridge>(new GamepadBridge(std::move(state)));
}

GamepadBridge::GamepadBridge(std::unique_ptr<State> state) : state_(std::move(state)) {}

GamepadBridge::~GamepadBridge() {
    state_->application->RemoveFrameService(state_->poll);
    for (const auto& c : state_->open) SDL_GameControllerClose(c.controller);
    Gamepad::ReportStopped();
    if (state_->virtualJoystick) {
        SDL_JoystickClose(state_->virtualJoystick);
        SDL_JoystickDetachVirtual(state_->virtualIndex);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool GamepadBridge::SetVirtualButton(GamepadButton button, bool down, std::string& error) {
    if (!state_->EnsureVirtual(error)) return false;
    SDL_JoystickSetVirtualButton(state_->virtualJoystick, static_cast<int>(button), down ? 1 : 0);
    return true;
}

bool GamepadBridge::SetVirtualAxis(GamepadAxis axis, float value, std::string& error) {
    if (!state_->EnsureVirtual(error)) return false;
    const bool trigger = axis == GamepadAxis::LeftTrigger || axis == GamepadAxis::RightTrigger;
    // A trigger's whole travel (0 to 1) is the raw axis's whole range.
    const float raw = trigger ? std::clamp(value, 0.0f, 1.0f) * 65535.0f - 32768.0f
                              : std::clamp(value, -1.0f, 1.0f) * 32767.0f;
    SDL_JoystickSetVirtualAxis(state_->virtualJoystick, static_cast<int>(axis), static_cast<Sint16>(raw));
    return true;
}

bool GamepadBridge::UnplugVirtual(std::string& error) {
    if (!state_->virtualJoystick) return error = "no virtual controller is plugged in", false;
    SDL_JoystickClose(state_->virtualJoystick);
    state_->virtualJoystick = nullptr;
    SDL_JoystickDetachVirtual(state_->virtualIndex);
    state_->virtualIndex = -1;
    return true;
}

int GamepadBridge::virtualRumbles() const { return state_->virtualRumbles; }

}  // namespace engine::render
