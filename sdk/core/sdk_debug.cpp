/*
 * Adds inspector entries for the please-wait overlay: its state in every build and, in debug
 * builds, a command to try it out. The command starts ShowOverlayAround on the manager, which puts
 * the overlay around a plain timed wait, waits for that and logs the end.
 */
#include "sdk/core/sdk_debug.hpp"

#include <stdexcept>
#include <string>

#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/ui/async_operation_ui.hpp"

namespace Tarvo {
namespace {

using Core::UI::AsyncOperationUI;

// The limit the SDK's own callers give the overlay.
constexpr float kOverlayTimeLimit = 5;

engine::Routine RealtimeWait(float seconds) { co_yield engine::WaitForSecondsRealtime{seconds}; }

engine::Routine ShowOverlayAround(TarvoManager& host, float seconds) {
    // The overlay's limit stays at 5 whatever wait is asked for: 3 seconds end within it, while 8
    // outlast it, so both cases can be tried.
    auto wait = AsyncOperationUI::Show(RealtimeWait(seconds), host.gameObject(), kOverlayTimeLimit);
    co_yield wait;
    engine::Debug::Log("SdkDebug >> The operation under the overlay has ended");
}

}  // namespace

void RegisterSdkInspection(TarvoManager& manager) {
    engine::Inspector::Register(manager, "AsyncOperationUI").Field("ui", "The please-wait overlay", [] {
        // "(none)" means that no overlay object exists, "inactive" that one exists but is hidden.
        const auto* overlay = AsyncOperationUI::ui();
        if (!overlay) return std::string("(none)");
        return std::string(overlay->gameObject()->activeSelf() ? "active" : "inactive");
    });
    if (!engine::Application::isDebugBuild()) return;
    engine::Inspector::Register(manager, "SdkDebug")
        .OperationInt("ShowOverlay",
                      "Shows the please-wait overlay around N seconds of real time (development builds only)",
                      [&manager](int seconds) {
                          // Checked before the routine starts, so -1 throws and shows nothing,
                          // while 0 is accepted.
                          if (seconds < 0)
                              throw std::invalid_argument("ShowOverlay expects a number of seconds, 0 or more");
                          manager.StartRoutine(ShowOverlayAround(manager, static_cast<float>(seconds)));
                      });
}

}  // namespace Tarvo
