#include "engine/core/app_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/test_app.hpp"

namespace {

std::vector<std::string>& Destroyed() {
    static std::vector<std::string> destroyed;
    return destroyed;
}

struct Counter {
    int value = 0;
};
struct Inner {
    ~Inner() { Destroyed().push_back("inner"); }
};
// Made after Inner (it asks for it), so destroyed before it, and may still read it.
struct Outer {
    Outer() { engine::AppState<Inner>(); }
    ~Outer() {
        engine::AppState<Counter>();
        Destroyed().push_back("outer");
    }
};

TEST(ApplicationState, EachApplicationStartsFreshAndDestroysLastMadeFirst) {
    Destroyed().clear();
    {
        engine::testing::TestApp first;
        engine::AppState<Counter>().value = 5;
        engine::AppState<Outer>();
    }
    EXPECT_EQ(Destroyed(), (std::vector<std::string>{"outer", "inner"}));
    engine::testing::TestApp second;
    EXPECT_EQ(engine::AppState<Counter>().value, 0);
}

}  // namespace
