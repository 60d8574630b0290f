// Request-test helpers: a fresh application that trusts the test authority, and stepping
// frames while the loopback network answers in wall-clock time.
#pragma once

#include <chrono>
#include <thread>

#include "engine/net/web_request.hpp"
#include "engine/testing/net/loopback_server.hpp"
#include "engine/testing/test_app.hpp"

namespace nettest {

// Steps frames until `done()` or `wallLimit` has passed, letting the network finish what
// it runs before each frame so the simulated clock does not outrun it.
template <class Done>
bool StepUntil(engine::testing::TestApp& app, Done done,
               std::chrono::milliseconds wallLimit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + wallLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        engine::WebRequests::WaitForIdle(std::chrono::milliseconds(20));
        app.Frames(1);
    }
    return true;
}

inline bool Finish(engine::testing::TestApp& app, const engine::WebRequest& request) {
    return StepUntil(app, [&] { return request.isDone(); });
}

}  // namespace nettest

namespace nettest {

// Blocks until the transfers on the network are exactly those the loopback servers hold on
// purpose: what the servers answer at once is in before the next frame, and a held answer
// whose request was given up is gone, however slow the machine is.
inline void SettleNetwork(std::chrono::milliseconds wallLimit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + wallLimit;
    while (engine::WebRequests::Running() != engine::testing::LoopbackServer::HeldAnswers() &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

// Runs `seconds` of the simulated clock, letting the network catch up before each frame.
inline void PacedSeconds(engine::testing::TestApp& app, double seconds) {
    const double end = app.app().clock().Now() + seconds - 1e-9;
    while (app.app().clock().Now() < end) {
        SettleNetwork();
        app.Frames(1);
    }
}

}  // namespace nettest
