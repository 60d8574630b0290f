/*
 * Checks the static Authentication_Core calls with and without an implementation behind them, and
 * how they use the identifier stored in PlayerPrefs under "user_id". Login and logout are routines
 * run on a host while frames advance, so the tests can look at the state before and after the
 * implementation finishes. GetUserId either answers from the store or asks the implementation and
 * stores a usable answer. A counter in the recording implementation shows which of the two
 * happened.
 */
#include "sdk/core/authentication_core.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/core/world.hpp"
#include "engine/prefs/preference_store.hpp"
#include "engine/testing/test_app.hpp"
#include "tests/sdk/routine_host.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::Core::Modules::Authentication_Core;
using namespace sdk_test;

namespace {

// Signs in and out over a few frames and counts how often it is asked for the identifier.
class RecordingAuthentication final : public Authentication_Core {
public:
    std::string_view TypeName() const override { return "RecordingAuthentication"; }
    std::optional<std::string> userId = "account-7";
    bool loggedIn = false;
    // Tells an answer from the store, which leaves the count alone, from one the implementation
    // gave.
    int userIdRequests = 0;
    static constexpr int kFramesPerSignStep = 3;

    bool isLoggedIn() override { return loggedIn; }
    engine::Routine login() override { return SignStep("login", true); }
    engine::Routine logout() override { return SignStep("logout", false); }
    std::optional<std::string> getUserId() override {
        ++userIdRequests;
        return userId;
    }
    std::optional<std::string> getUserName() override { return "Player"; }
    std::optional<std::string> getUserEmail() override { return std::nullopt; }

protected:
    void OnLoad() override {}

private:
    // The step name is taken by value because the coroutine outlives the login or logout call that
    // started it; a reference to the temporary string would dangle. `loggedIn` changes after the
    // last yield, so the old value holds while the step runs.
    engine::Routine SignStep(std::string step, bool signedIn) {
        Calls().push_back(step + " started");
        for (int frame = 0; frame < kFramesPerSignStep; ++frame) co_yield nullptr;
        loggedIn = signedIn;
        Calls().push_back(step + " done");
    }
};

// The caller owns the implementation and must keep the result: registering passes a plain pointer,
// and dropping the result leaves no implementation.
std::unique_ptr<RecordingAuthentication> RegisterImplementation() {
    auto implementation = std::make_unique<RecordingAuthentication>();
    Authentication_Core::SetInstance(implementation.get());
    return implementation;
}

}  // namespace

TEST(Authentication, WithoutImplementationEverythingIsNeutralAndLogoutStillForgetsTheUser) {
    engine::testing::TestApp app;
    EXPECT_FALSE(Authentication_Core::IsLoggedIn());
    EXPECT_EQ(Authentication_Core::GetUserId(true), std::nullopt);
    engine::PlayerPrefs::SetString("user_id", "u1");
    // Without an implementation an uncached request has nobody to ask, and it does not fall back
    // on the stored "u1". The cached request below does return it.
    EXPECT_EQ(Authentication_Core::GetUserId(false), std::nullopt);
    EXPECT_EQ(Authentication_Core::GetUserId(true), "u1");

    const auto login = RunOnHost(Authentication_Core::Login());
    // With nothing to wait for, the routine has ended before a single frame passes.
    EXPECT_FALSE(app.world().IsRunning(login));
    EXPECT_EQ(engine::PlayerPrefs::GetString("user_id"), "u1");

    const auto logout = RunOnHost(Authentication_Core::Logout());
    EXPECT_FALSE(app.world().IsRunning(logout));
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("user_id"));
}

TEST(Authentication, AnImplementationThatIsGoneCountsAsNone) {
    engine::testing::TestApp app;
    auto implementation = RegisterImplementation();
    implementation->loggedIn = true;
    EXPECT_TRUE(Authentication_Core::IsLoggedIn());
    // Destroying the object is enough; the test does not clear the instance itself.
    implementation.reset();
    EXPECT_FALSE(Authentication_Core::IsLoggedIn());
    EXPECT_EQ(Authentication_Core::GetUserId(false), std::nullopt);
}

TEST(Authentication, SignInAndOutWaitForTheImplementationAndOnlyLogoutTouchesTheCache) {
    engine::testing::TestApp app;
    auto implementation = RegisterImplementation();
    engine::PlayerPrefs::SetString("user_id", "u1");
    Calls().clear();

    const auto login = RunOnHost(Authentication_Core::Login());
    // A sign step yields for three frames, so after two it must still be running. Two more, four
    // in all, let the step end and the routine waiting on it finish.
    app.Frames(RecordingAuthentication::kFramesPerSignStep - 1);
    EXPECT_TRUE(app.world().IsRunning(login));
    app.Frames(2);
    EXPECT_FALSE(app.world().IsRunning(login));
    EXPECT_TRUE(Authentication_Core::IsLoggedIn());
    EXPECT_EQ(engine::PlayerPrefs::GetString("user_id"), "u1");

    const auto logout = RunOnHost(Authentication_Core::Logout());
    app.Frames(RecordingAuthentication::kFramesPerSignStep - 1);
    EXPECT_TRUE(engine::PlayerPrefs::HasKey("user_id")) << "the cache goes only once the implementation is done";
    app.Frames(2);
    EXPECT_FALSE(app.world().IsRunning(logout));
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("user_id"));
    EXPECT_FALSE(Authentication_Core::IsLoggedIn());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"login started", "login done", "logout started", "logout done"}));
    // Neither signing in nor signing out asks for the identifier; only GetUserId does.
    EXPECT_EQ(implementation->userIdRequests, 0);
}

TEST(Authentication, GetUserIdAsksTheImplementationOnlyWhenTheCacheCannotAnswer) {
    // `cached` is the argument to GetUserId, `stored` the identifier kept beforehand and `answer`
    // what the implementation would return. An absent `stored` means the key is not written, and
    // an absent `storedAfter` means it must not exist afterwards.
    struct Case {
        const char* name;
        bool cached;
        std::optional<std::string> stored;
        std::optional<std::string> answer;
        std::optional<std::string> expected;
        int requests;
        std::optional<std::string> storedAfter;
    };
    // In "uncached always asks and refreshes" the store holds "u1" and the implementation answers
    // "account-7", so the call returns "account-7" after one request and the store now holds it.
    // An absent or empty answer is returned as it is, but "u1" stays stored.
    const Case cases[] = {
        {"cached value answers", true, "u1", "account-7", "u1", 0, "u1"},
        {"empty cache counts as absent", true, "", "account-7", "account-7", 1, "account-7"},
        {"nothing cached", true, std::nullopt, "account-7", "account-7", 1, "account-7"},
        {"uncached always asks and refreshes", false, "u1", "account-7", "account-7", 1, "account-7"},
        {"no answer keeps the cache", false, "u1", std::nullopt, std::nullopt, 1, "u1"},
        {"empty answer keeps the cache", false, "u1", "", "", 1, "u1"},
        {"no answer and nothing cached stores nothing", true, std::nullopt, std::nullopt, std::nullopt, 1,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, so an identifier stored by one case cannot answer the next.
        engine::testing::TestApp app;
        auto implementation = RegisterImplementation();
        implementation->userId = c.answer;
        if (c.stored) engine::PlayerPrefs::SetString("user_id", *c.stored);

        EXPECT_EQ(Authentication_Core::GetUserId(c.cached), c.expected);
        EXPECT_EQ(implementation->userIdRequests, c.requests);
        if (c.storedAfter)
            EXPECT_EQ(engine::PlayerPrefs::GetString("user_id"), *c.storedAfter);
        else
            EXPECT_FALSE(engine::PlayerPrefs::HasKey("user_id"));
    }
}

TEST(Authentication, AFreshIdentifierIsOnDiskAtOnceAndThenAnswersFromTheStore) {
    engine::testing::TestApp app;
    auto implementation = RegisterImplementation();
    EXPECT_EQ(Authentication_Core::GetUserId(false), "account-7");
    {
        // Another reader of the same file, before any frame has ended.
        engine::PreferenceStore onDisk(app.dataDirectory() / "preferences.sqlite3");
        EXPECT_EQ(onDisk.GetString("user_id"), "account-7");
    }
    // The implementation would now answer differently, so "account-7" can only come from the
    // store. The count of 1 is the request made at the start.
    implementation->userId = "someone-else";
    EXPECT_EQ(Authentication_Core::GetUserId(true), "account-7");
    EXPECT_EQ(implementation->userIdRequests, 1);
}
