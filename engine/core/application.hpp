// The application: owns the world, the clock, the preference store and the device
// information, runs frames, and takes the normal quit path (the quitting event, every
// behaviour's quit hook, then a final save of the store).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/device_profile.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/event.hpp"
#include "engine/core/frame_phases.hpp"
#include "engine/core/system_info.hpp"
#include "engine/core/time.hpp"

namespace engine {

class World;
class PreferenceStore;
namespace detail {
class FramePhases;
class MainThreadQueue;
}  // namespace detail

struct ApplicationOptions {
    std::filesystem::path dataDirectory;    // persistent data; created when missing
    std::filesystem::path assetsDirectory;  // authored data; empty: the built-in default
    std::string device;                     // emulated profile name; empty: the real host
    std::optional<std::uint64_t> seed;      // shared random generator
    bool development = false;               // a development (debug) build
    bool realtime = false;                  // real clock instead of the simulated one
    double framesPerSecond = 60.0;
    bool openUrlsOnDesktop = false;                  // hand opened URLs to the desktop
    bool loopbackNetworkOnly = false;                // web requests may reach this machine only (tests)
    std::string identifier = "com.tarvo.hexabrawl";  // package identifier
    std::string productName = "Hexabrawl";
    std::string version = "1.0.0";
};

class Application {
public:
    explicit Application(ApplicationOptions options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Current();
    static std::filesystem::path DefaultAssetsDirectory();

    World& world() { return *world_; }
    Clock& clock() { return *clock_; }
    const Clock& clock() const { return *clock_; }
    PreferenceStore& preferences() { return *preferences_; }
    const ApplicationOptions& options() const { return options_; }
    // Class-wide state of this application (see app_state.hpp).
    ApplicationState& state() { return state_; }

    // One frame, in the order engine/README.md lists.
    void Frame();
    // Runs `service` in `phase` of every frame until the token is removed.
    FrameServiceToken AddFrameService(FramePhase phase, std::function<void()> service);
    void RemoveFrameService(FrameServiceToken token);
    void StepFrames(int frames);
    // Runs frames until `seconds` of clock time have passed.
    void StepSeconds(double seconds);
    bool QuitRequested() const { return quitRequested_; }
    // The quitting event, every behaviour's quit hook, the quit services, then a save; runs once.
    void RunQuitPath();
    // After the quit path: whether everything written to the preference store was saved.
    bool ProgressSaved() const { return progressSaved_; }

    // Class-wide access, as game code expects it.
    static void Quit();
    static void OpenURL(std::string_view url);
    static const std::vector<std::string>& OpenedURLs();
    static const std::filesystem::path& assetsPath();
    static RuntimePlatform platform();
    static bool isEditor();
    static bool isMobilePlatform();
    static bool isDebugBuild();
    static const std::string& identifier();
    static const std::string& productName();
    static const std::string& version();
    static int targetFrameRate();
    static void SetTargetFrameRate(int framesPerSecond);
    // Needs a running application.
    static Event<>& quitting();
    static const DeviceProfile& device();

private:
    friend class World;  // World::Current() is the running application's world

    // First member: made before and destroyed after everything that may use it.
    ApplicationState state_;
    ApplicationOptions options_;
    DeviceProfile device_;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<PreferenceStore> preferences_;
    std::unique_ptr<World> world_;
    std::unique_ptr<detail::FramePhases> phases_;
    std::unique_ptr<detail::MainThreadQueue> mainThreadQueue_;
    std::vector<std::string> openedUrls_;
    Event<> quitting_;
    int targetFrameRate_ = -1;
    bool quitRequested_ = false;
    bool quitPathDone_ = false;
    bool progressSaved_ = true;
};

}  // namespace engine
