#include "engine/core/inspector.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

TEST(Inspector, ArgumentWordsSplitAtSpacesAndQuotedWordsKeepTheirs) {
    const std::pair<const char*, Words> cases[] = {
        {"Quit?", {"Quit?"}},
        {"  Rate?   Yes\tNo ", {"Rate?", "Yes", "No"}},
        {R"("Quit the game?" Yes "No thanks")", {"Quit the game?", "Yes", "No thanks"}},
        {R"("" OK)", {"", "OK"}},
        {"", {}},
    };
    for (const auto& [argument, words] : cases)
        EXPECT_EQ(engine::Inspector::ArgumentWords(argument), words) << argument;
    EXPECT_THROW(engine::Inspector::ArgumentWords(R"("Quit the game? Yes)"), std::invalid_argument);
}

}  // namespace
