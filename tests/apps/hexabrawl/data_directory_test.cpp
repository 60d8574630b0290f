/*
 * Checks which data directory is chosen from an XDG value, a home value and the password
 * database's home, in that order of preference.
 */
#include "apps/hexabrawl/data_directory.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DataDirectory, FollowsTheXdgRulesAndFallsBackToThePasswordDatabase) {
    // A null pointer means unset. A relative path is passed over like an unset one, so
    // "relative/xdg" leads to the home value and a relative home leads to the database; with all
    // three unset there is no directory.
    const struct {
        DataDirectoryInputs inputs;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {{"/xdg", "/home/ann", "/home/db"}, "/xdg/hexabrawl"},
        {{"relative/xdg", "/home/ann", "/home/db"}, "/home/ann/.local/share/hexabrawl"},
        {{"", "/home/ann", nullptr}, "/home/ann/.local/share/hexabrawl"},
        {{nullptr, "/home/ann", nullptr}, "/home/ann/.local/share/hexabrawl"},
        {{nullptr, nullptr, "/home/db"}, "/home/db/.local/share/hexabrawl"},
        {{nullptr, "", "/home/db"}, "/home/db/.local/share/hexabrawl"},
        {{nullptr, "relative", "/home/db"}, "/home/db/.local/share/hexabrawl"},
        {{nullptr, nullptr, nullptr}, std::nullopt},
        {{nullptr, nullptr, ""}, std::nullopt},
    };
    for (const auto& c : cases) {
        // std::string cannot be built from a null pointer, so unset inputs are printed as a word.
        SCOPED_TRACE(std::string(c.inputs.xdgDataHome ? c.inputs.xdgDataHome : "(unset)") + " / " +
                     (c.inputs.home ? c.inputs.home : "(unset)"));
        EXPECT_EQ(DataDirectoryFrom(c.inputs), c.expected);
    }
}

}  // namespace
