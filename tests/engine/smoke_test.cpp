/*
 * Checks that a TestApp can start, run three frames and shut down.
 */
#include <gtest/gtest.h>
#include "engine/testing/test_app.hpp"
TEST(Smoke, Runs) { engine::testing::TestApp app; app.Frames(3); }
