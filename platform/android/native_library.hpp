// The maker's native Android library, served to the Java bridge by C++ classes: the device
// services of Tarvo_AndroidBridge, the native dialog and the web views. Like the real
// library it answers listeners on a thread of its own, never the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Component;
}

namespace platform::android {

inline constexpr const char* kBridgeClass = "com.tarvo.android.Tarvo_AndroidBridge";
inline constexpr const char* kDialogBoxClass = "com.quillfen.tarvo.androidlib.DialogBox";
inline constexpr const char* kDialogListener = "com.quillfen.tarvo.androidlib.DialogBoxCallbackListener";
inline constexpr const char* kWebviewClass = "com.quillfen.tarvo.androidlib.webview.Webview";
inline constexpr const char* kWebviewListener = "com.quillfen.tarvo.androidlib.webview.WebviewListener";
inline constexpr const char* kJsEvalResult = "com.quillfen.tarvo.androidlib.webview.JSEvalResult";
inline constexpr const char* kWebViewActivityClass = "com.quillfen.tarvo.androidlib.webview_activity.WebViewActivity";
inline constexpr const char* kWebViewActivityListener =
    "com.quillfen.tarvo.androidlib.webview_activity.WebViewActivityListener";

struct NativeLibraryOptions {
    // Whether the device is online, for isInternetConnected; asked on the calling thread.
    // None: always online.
    std::function<bool()> internetConnected;
    // The browser the web views run on (Debian's Chromium); a missing one makes every web
    // view fail as on a device without a WebView.
    std::filesystem::path browserExecutable = "/usr/bin/chromium";
};

// Registers the library with the running application's Java bridge when its device profile
// is an Android one; elsewhere registers nothing, as off a phone. Answers whether it did.
bool InstallNativeLibrary(NativeLibraryOptions options = {});

// A Java method the system called, with its arguments as text ("null" for null, an object
// as its class name).
struct NativeCall {
    std::string className;
    std::string method;
    std::vector<std::string> arguments;
    bool operator==(const NativeCall&) const = default;
};

// What crossed the boundary, and the player's side of the library's own screens.
class NativeLibrary {
public:
    static std::vector<NativeCall> Calls();
    // The player presses the button labelled `buttonName` on the native dialog in front (the
    // newest open one); its listener hears of it on the library's thread. Main thread only.
    // False when no dialog is open or the one in front has no such button.
    static bool PressDialogButton(const std::string& buttonName);
    // Returns once the library's thread has run everything handed to it so far.
    static void WaitUntilIdle();
};

// Publishes "NativeLibrary.PressDialogButton NAME" when the library is installed.
void RegisterWithInspector(engine::Component& owner);

// The host's IANA time-zone name: from `TZ`, else the target of /etc/localtime, else
// /etc/timezone; "UTC" when none names one.
std::string HostTimeZone();

}  // namespace platform::android
