/*
 * Loads a notification module from JSON and follows its texts from the asset to the implementation
 * that shows them. The recording class registers itself on loading, after which callers reach it
 * through Notification_Core::Instance(). A second test feeds in lists of the wrong shape and
 * expects the load to fail without leaving an instance behind.
 */
#include "sdk/core/notification_core.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/testing/test_app.hpp"
#include "tests/sdk/sdk_test_support.hpp"

using Tarvo::Core::Modules::Notification_Core;
using namespace sdk_test;

namespace {

class RecordingNotifications final : public Notification_Core {
public:
    std::string_view TypeName() const override { return "RecordingNotifications"; }
    // The time is written with std::to_string, which gives six decimals, so 0 appears as
    // "0.000000" in the expected text.
    void ShowNotification(const std::string& title, const std::string& message, float time) override {
        Calls().push_back(title + " | " + message + " | " + std::to_string(time));
    }

protected:
    void OnLoad() override { SetInstance(this); }
};

}  // namespace

TEST(Notifications, TheAuthoredTextsReachTheRegisteredImplementation) {
    engine::testing::TestApp app;
    // Without an implementation the slot is empty, so callers have to allow for null.
    EXPECT_EQ(Notification_Core::Instance(), nullptr);
    engine::ConfigAssets::RegisterType<RecordingNotifications>("RecordingNotifications");
    auto* module = LoadModule<Notification_Core>("RecordingNotifications", "Notifications",
                                                 {{"notificationConfig",
                                                   {{{"title", "Come back!"},
                                                     {"message", {"Your heroes miss you", "A new level waits"}},
                                                     {"scheduleTime", "24h"}},
                                                    {{"title", "Daily coins"}}}}});
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(Notification_Core::Instance(), module);
    EXPECT_TRUE(module->isEnabled);

    ASSERT_EQ(module->notificationConfig.size(), 2u);
    const auto& first = module->notificationConfig[0];
    EXPECT_EQ(first.title, "Come back!");
    EXPECT_EQ(first.message, (std::vector<std::string>{"Your heroes miss you", "A new level waits"}));
    EXPECT_EQ(first.scheduleTime, "24h");
    // The second entry has only a title. A missing message list is valid and reads as empty, so
    // code picking a message must check the size first.
    EXPECT_TRUE(module->notificationConfig[1].message.empty());

    // Drops whatever loading may have recorded, so that only the call below is compared.
    Calls().clear();
    // The time is left out, so the base class's default applies. Default arguments follow the
    // static type, here Notification_Core, and not the override that runs.
    Notification_Core::Instance()->ShowNotification(first.title, first.message[1]);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Come back! | A new level waits | 0.000000"}));
}

TEST(Notifications, AMalformedListFailsTheAssetWithAMessage) {
    engine::testing::TestApp app;
    engine::ConfigAssets::RegisterType<RecordingNotifications>("RecordingNotifications");
    // Three wrong shapes: a string where the list belongs, a list holding a string instead of an
    // object, and an object whose message is a string instead of a list.
    const nlohmann::json lists[] = {"Come back!", nlohmann::json::array({"Come back!"}),
                                    nlohmann::json::array({{{"message", "not a list"}}})};
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        SCOPED_TRACE(lists[i].dump());
        EXPECT_EQ(LoadModule("RecordingNotifications", "Bad" + std::to_string(i), {{"notificationConfig", lists[i]}}),
                  nullptr);
    }
    // Looked for once after the loop, so it proves that at least one of the failures was
    // explained.
    EXPECT_TRUE(app.LogContains("is malformed"));
    // A rejected asset must not become the instance, so none of the three may get as far as
    // SetInstance.
    EXPECT_EQ(Notification_Core::Instance(), nullptr);
}
