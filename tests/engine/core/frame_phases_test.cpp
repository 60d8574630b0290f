#include "engine/core/frame_phases.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/test_app.hpp"

namespace {

using engine::FramePhase;

TEST(FramePhases, ServicesRunInOrderAndMayAddOrRemoveServicesWhileRunning) {
    engine::testing::TestApp app;
    auto& application = app.app();
    std::vector<std::string> ran;
    engine::FrameServiceToken second = 0;
    const auto first = application.AddFrameService(FramePhase::Network, [&] {
        ran.push_back("first");
        application.RemoveFrameService(second);
        application.AddFrameService(FramePhase::Network, [&] { ran.push_back("added"); });
    });
    second = application.AddFrameService(FramePhase::Network, [&] { ran.push_back("second"); });
    application.AddFrameService(FramePhase::EndOfFrame, [&] { ran.push_back("end"); });
    app.Frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "end"}));
    application.RemoveFrameService(first);
    ran.clear();
    app.Frames(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"added", "end"}));
}

}  // namespace
