#include "engine/core/application.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/core/assert.hpp"
#include "engine/core/async_internal.hpp"
#include "engine/core/frame_phases_internal.hpp"
#include "engine/core/input_internal.hpp"
#include "engine/core/log.hpp"
#include "engine/core/main_thread_internal.hpp"
#include "engine/core/random.hpp"
#include "engine/core/screen.hpp"
#include "engine/core/time_internal.hpp"
#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"

// POSIX leaves this declaration to the program. It is passed on so that the spawned opener
// inherits our environment.
extern char** environ;

namespace engine {
namespace {

Application* currentApplication = nullptr;

const DeviceProfile& FallbackDevice() {
    static const DeviceProfile profile = HostDeviceProfile();
    return profile;
}

// Searching backwards from position 0 can only match at the start, so this is a prefix test. It is
// case-sensitive: an upper-case scheme is refused.
bool IsWebAddress(std::string_view url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

void OpenOnDesktop(const std::string& url) {
    // Passed as one argument, never through a shell.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        Debug::LogError("Could not hand the URL to the desktop: " + url);
        return;
    }
    // The child must be waited for or it stays a zombie. A detached thread does that, so the frame
    // does not block until the opener exits.
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
}

}  // namespace

Application::Application(ApplicationOptions options) : options_(std::move(options)) {
    ENGINE_ASSERT(!currentApplication, "only one Application may exist at a time: destroy the previous one first");
    if (options_.assetsDirectory.empty()) options_.assetsDirectory = DefaultAssetsDirectory();
    currentApplication = this;
    detail::currentApplicationState = &state_;
    // First, so that what other threads post while the application starts waits for its first frame.
    mainThreadQueue_ = std::make_unique<detail::MainThreadQueue>();

    device_ = HostDeviceProfile();
    if (!options_.device.empty()) {
        if (auto profile = LoadDeviceProfile(options_.assetsDirectory, options_.device)) device_ = *profile;
    }
    Screen::SetResolution(device_.screenWidth, device_.screenHeight);
    Screen::SetSleepTimeout(SleepTimeout::SystemSetting);

    if (options_.realtime)
        clock_ = std::make_unique<RealClock>(options_.framesPerSecond);
    else
        clock_ = std::make_unique<SimulatedClock>(options_.framesPerSecond);
    detail::AnchorWallClock(clock_->Now());
    if (options_.seed) Random::InitState(*options_.seed);

    std::error_code error;
    std::filesystem::create_directories(options_.dataDirectory, error);
    if (options_.dataDirectory.empty())
        Debug::LogError("No data directory is set (ApplicationOptions::dataDirectory): the preferences are kept in the "
                        "working directory");
    else if (error)
        Debug::LogError("Could not create the data directory \"" + options_.dataDirectory.string() +
                        "\": " + error.message());
    // Simulated frames outrun commits; keeping up bounds what a kill loses to two frames.
    preferences_ = std::make_unique<PreferenceStore>(options_.dataDirectory / "preferences.sqlite3",
                                                     options_.realtime ? WriterPacing::Coalesce : WriterPacing::KeepUp);
    PlayerPrefs::Attach(preferences_.get());

    phases_ = std::make_unique<detail::FramePhases>();
    world_ = std::make_unique<World>();
    phases_->Add(FramePhase::EndOfFrame, [this] { preferences_->EndFrame(); });
}

Application::~Application() {
    RunQuitPath();
    // No frame runs after the quit path: what is still posted, or posted from here on, is dropped.
    mainThreadQueue_.reset();
    // While the world is still this application's current one: destruction hooks may ask for it.
    world_->DestroyAll();
    world_.reset();
    PlayerPrefs::Attach(nullptr);
    preferences_.reset();
    state_.Clear();
    detail::currentApplicationState = nullptr;
    currentApplication = nullptr;
}

Application* Application::Current() { return currentApplication; }

ApplicationState* detail::currentApplicationState = nullptr;

void detail::NoApplicationState() {
    AssertionFailed("currentApplication",
                    "no Application: create an engine::Application (or engine::testing::TestApp) first", __FILE__,
                    __LINE__);
}

std::filesystem::path Application::DefaultAssetsDirectory() {
    if (const char* overridden = std::getenv("HEXABRAWL_ASSETS")) return overridden;
    // An installed game reads them beside its own prefix, so an unpacked package runs where it lies.
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        auto installed = executable.parent_path().parent_path() / HEXA_INSTALLED_ASSETS_DIR;
        if (std::filesystem::is_directory(installed, error)) return installed;
    }
    return HEXA_ASSETS_DIR;
}

void Application::Frame() {
    const World::FrameScope frame(*world_);
    detail::AdvanceFrameTime(clock_->NextFrame());  // 1. clock
    detail::StepAsyncDeadlines();                   //    and the time-outs it ends
    phases_->Run(FramePhase::PollInput);            // 2. poll input
    detail::ApplyQueuedInput();                     // 3. input
    phases_->Run(FramePhase::Network);              // 4. network
    world_->RunStarts();                            // 5. start
    mainThreadQueue_->Drain();                      // 6. main-thread calls
    world_->RunUpdates();                           // 7. update
    world_->RunRoutines();                          // 8. routines
    world_->RunLateUpdates();                       // 9. late update
    phases_->Run(FramePhase::Render);               // 10. render
    world_->FlushDestructions();                    // 11. destructions
    world_->ApplySceneChange();                     //     and the scene change
    phases_->Run(FramePhase::EndOfFrame);           // 12. end of frame
}

FrameServiceToken Application::AddFrameService(FramePhase phase, std::function<void()> service) {
    return phases_->Add(phase, std::move(service));
}

void Application::RemoveFrameService(FrameServiceToken token) { phases_->Remove(token); }

// A quit request lets the current frame finish and stops the loop before the next one. Zero or a
// negative count runs nothing.
void Application::StepFrames(int frames) {
    for (int i = 0; i < frames && !quitRequested_; ++i) Frame();
}

void Application::StepSeconds(double seconds) {
    // The small tolerance absorbs rounding. One second of simulated time at 60 frames per second
    // is 60 frames; if their sum fell a hair short of the end, an exact comparison would run a
    // 61st.
    const double end = clock_->Now() + seconds - 1e-9;
    while (clock_->Now() < end && !quitRequested_) Frame();
}

void Application::RunQuitPath() {
    if (quitPathDone_) return;
    quitPathDone_ = true;
    quitting_.Raise();
    world_->NotifyApplicationQuit();
    phases_->Run(FramePhase::Quit);
    progressSaved_ = preferences_->Save();
    if (!progressSaved_)
        Debug::LogError("Progress could not be saved in the data directory " + options_.dataDirectory.string());
}

void Application::Quit() {
    if (currentApplication) currentApplication->quitRequested_ = true;
}

// The address is logged even without an application, and recorded whenever there is one, whether
// or not it goes to the desktop. That lets a caller check OpenedURLs without opening anything.
void Application::OpenURL(std::string_view url) {
    Debug::Log("Opening URL: " + std::string(url));
    if (!currentApplication) return;
    currentApplication->openedUrls_.emplace_back(url);
    if (currentApplication->options_.openUrlsOnDesktop) {
        if (IsWebAddress(url))
            OpenOnDesktop(std::string(url));
        else
            Debug::LogError("Only web addresses are handed to the desktop: " + std::string(url));
    }
}

const std::vector<std::string>& Application::OpenedURLs() {
    // Static because the function returns a reference, which must outlive the call. The string
    // getters below do the same.
    static const std::vector<std::string> none;
    return currentApplication ? currentApplication->openedUrls_ : none;
}

const std::filesystem::path& Application::assetsPath() {
    // Worked out once, on the first call, so a later change to the environment variable does not
    // alter this fallback. Each new Application without a directory of its own reads the variable
    // afresh.
    static const std::filesystem::path fallback = DefaultAssetsDirectory();
    return currentApplication ? currentApplication->options_.assetsDirectory : fallback;
}

const DeviceProfile& Application::device() {
    return currentApplication ? currentApplication->device_ : FallbackDevice();
}
RuntimePlatform Application::platform() { return device().platform; }
bool Application::isEditor() { return device().isEditor(); }
bool Application::isMobilePlatform() {
    return platform() == RuntimePlatform::Android || platform() == RuntimePlatform::IPhonePlayer;
}
bool Application::isDebugBuild() { return currentApplication && currentApplication->options_.development; }

const std::string& Application::identifier() {
    static const std::string none;
    return currentApplication ? currentApplication->options_.identifier : none;
}
const std::string& Application::productName() {
    static const std::string none;
    return currentApplication ? currentApplication->options_.productName : none;
}
const std::string& Application::version() {
    static const std::string none;
    return currentApplication ? currentApplication->options_.version : none;
}

int Application::targetFrameRate() { return currentApplication ? currentApplication->targetFrameRate_ : -1; }
// The requested number is stored as given, so the getter reports it even when the clock uses
// something else. With the default options, 30 paces the real clock at 30, while -1 puts it back
// to 60 and still reads as -1.
void Application::SetTargetFrameRate(int framesPerSecond) {
    if (!currentApplication) return;
    currentApplication->targetFrameRate_ = framesPerSecond;
    // The real clock paces to the target; the simulated one keeps its fixed frames, so
    // scripts and tests stay exact. A target of 0 or below is the platform's default.
    if (auto* real = dynamic_cast<RealClock*>(currentApplication->clock_.get()))
        real->SetFramesPerSecond(framesPerSecond > 0 ? framesPerSecond : currentApplication->options_.framesPerSecond);
}

Event<>& Application::quitting() {
    ENGINE_ASSERT(currentApplication, "Application::quitting needs a running application: create one first");
    return currentApplication->quitting_;
}

}  // namespace engine
