/*
 * Reads and calls the login and remote content slots by name through the inspector with no module
 * behind them, and checks that logging out still removes the stored user.
 */
#include <gtest/gtest.h>

#include "engine/core/inspector.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using engine::Inspector;
using namespace sdk_test;

// The game ships no implementation of these slots, so the entries must answer without one.
TEST(ModuleSlotsInspector, TheEntriesAnswerWithoutImplementationsAndLogoutForgetsTheUser) {
    engine::testing::TestApp app;
    PlaceManager({});
    // Written straight to the preferences, as if a user had logged in earlier.
    engine::PlayerPrefs::SetString("user_id", "u1");
    EXPECT_EQ(Inspector::Read("Authentication_Core", "IsLoggedIn"), "false");
    EXPECT_EQ(Inspector::Read("RemoteContent_Core", "IsEnabled"), "false");

    EXPECT_EQ(Inspector::Call("Authentication_Core", "Logout", std::nullopt), Inspector::CallResult::Ok);
    // The call's result only says that Logout was accepted; the frames let it finish before the
    // key is looked for.
    app.Frames(2);
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("user_id"));
}
