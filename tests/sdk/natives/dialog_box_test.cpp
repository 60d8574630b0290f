#include "sdk/natives/dialog_box.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/testing/test_app.hpp"
#include "platform/android/native_library.hpp"

namespace {

namespace java = engine::java;
using Tarvo::Core::Natives::Android::DialogBox;
using Tarvo::Core::Natives::Android::DialogBoxCallbackListener;

TEST(DialogBox, ShowsTheNativeDialogAndTheAnswerIsLoggedFromTheLibrarysThread) {
    engine::testing::TestApp app(engine::testing::OnDevice("android-phone"));
    platform::android::InstallNativeLibrary();
    std::vector<std::thread::id> loggedOn;
    const auto token = engine::Debug::AddListener([&loggedOn](const engine::LogLine& line) {
        if (line.text.rfind("Hi From Java ", 0) == 0) loggedOn.push_back(std::this_thread::get_id());
    });

    DialogBox::Show("Rate us?", "Yes", "No");
    const auto calls = platform::android::NativeLibrary::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0],
              (platform::android::NativeCall{DialogBox::kClassName,
                                             "ShowDialogBox",
                                             {DialogBoxCallbackListener::kInterfaceName, "Rate us?", "Yes", "No"}}));
    EXPECT_TRUE(platform::android::NativeLibrary::PressDialogButton("Yes"));
    platform::android::NativeLibrary::WaitUntilIdle();
    engine::Debug::RemoveListener(token);
    EXPECT_TRUE(app.LogContains("Hi From Java Yes"));
    ASSERT_EQ(loggedOn.size(), 1u);
    EXPECT_NE(loggedOn[0], std::this_thread::get_id());

    // A null name from the other side joins the line as nothing.
    DialogBoxCallbackListener().Invoke("OnButtonClicked", {nullptr}, java::types::Void());
    EXPECT_EQ(engine::Debug::Captured().back().text, "Hi From Java ");
}

TEST(DialogBox, OffAndroidTheBridgesErrorReachesTheCaller) {
    engine::testing::TestApp app(engine::testing::OnDevice("windows"));
    platform::android::InstallNativeLibrary();
    try {
        DialogBox::Show("Rate us?", "Yes", "No");
        FAIL() << "no error reached the caller";
    } catch (const java::JavaException& error) {
        EXPECT_EQ(error.javaClass(), "java.lang.ClassNotFoundException");
        EXPECT_EQ(error.message(), DialogBox::kClassName);
    }
}

}  // namespace
