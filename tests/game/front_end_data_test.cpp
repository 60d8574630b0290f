/*
 * Checks the loading of the hero catalogue and the store links, once with the authored files and
 * once with a damaged catalogue. For the damaged case an assets directory is prepared before the
 * application is constructed, and the fixture passes it in as an option. The last test carries the
 * result through to the hero selection, where a hero without a usable price must not be sold.
 */
#include "game/front_end_data.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/game/game_test_support.hpp"

namespace {

// The game's authored data, except for a broken hero catalogue.
engine::ApplicationOptions WithBrokenCatalogue(const std::filesystem::path& assets) {
    std::filesystem::create_directories(assets / "game");
    // The links are copied unchanged so that only the catalogue is at fault. Overwriting lets the
    // same directory be prepared again for another test.
    std::filesystem::copy_file(engine::Application::DefaultAssetsDirectory() / "game" / "links.json",
                               assets / "game" / "links.json", std::filesystem::copy_options::overwrite_existing);
    // Three heroes instead of six, the third with text for a price. The stream is a temporary, so
    // the file is written and closed at the end of this statement, before the application can read
    // it.
    std::ofstream(assets / "game" / "heroes.json") << R"({"heroes": [
        {"name": "A", "price": 0, "sprite": "hero_showcase_0", "portrait": "hero_portrait_0",
         "viewpoint": {"position": [0, 1, -6], "rotation": [0, 0, 0]}},
        {"name": "B", "price": 0, "sprite": "hero_showcase_1", "portrait": "hero_portrait_1",
         "viewpoint": {"position": [4, 1, -6], "rotation": [0, 0, 0]}},
        {"name": "C", "price": "cheap", "sprite": "hero_showcase_2", "portrait": "hero_portrait_2",
         "viewpoint": {"position": [8, 1, -6], "rotation": [0, 0, 0]}}
    ]})";
    engine::ApplicationOptions options;
    options.assetsDirectory = assets;
    return options;
}

engine::testing::TempDirectory& Assets() {
    // Created at the first call, which comes while the base class's argument is being built; a
    // member of the fixture would not exist yet. It is kept until the program ends.
    static engine::testing::TempDirectory directory;
    return directory;
}

class BrokenCatalogueTest : public GameTest {
protected:
    BrokenCatalogueTest() : GameTest(WithBrokenCatalogue(Assets().path())) {}
};

TEST(FrontEndData, AuthoredCatalogueHasSixDistinctHeroesAndWebAddresses) {
    engine::testing::TestApp app;
    const auto heroes = LoadHeroCatalogue();
    ASSERT_EQ(heroes.size(), 6u);
    EXPECT_FALSE(app.LogContains("heroes.json"));
    for (std::size_t i = 0; i < heroes.size(); ++i) {
        EXPECT_FALSE(heroes[i].name.empty());
        EXPECT_LT(heroes[i].price, kPriceNotForSale);
        // Comparing with the earlier heroes only covers each pair once.
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(heroes[i].sprite, heroes[j].sprite);
    }
    const StoreLinks links = LoadStoreLinks();
    for (const auto& address : {links.videoChannelPage, links.gameStorePage, links.developerPage})
        EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
}

TEST_F(BrokenCatalogueTest, BrokenOrMissingHeroesAreLoggedAndCannotBeBought) {
    const auto heroes = LoadHeroCatalogue();
    ASSERT_EQ(heroes.size(), 6u);
    // Hero 2 has the unreadable price and hero 5 is absent from the file. Both still have a place
    // in the list, so it keeps its size of six.
    EXPECT_EQ(heroes[2].price, kPriceNotForSale);
    EXPECT_EQ(heroes[5].price, kPriceNotForSale);
    EXPECT_TRUE(app_.LogContains("heroes.json: expected 6 heroes, found 3"));
    EXPECT_TRUE(app_.LogContains("hero 2: \"price\" must be a whole number"));

    engine::PlayerPrefs::SetInt("TotalCoins", 2'000'000'000 - 1);
    LoadNow("CharacterSelectionNew");
    // Five steps for six heroes, to reach the last one, which the file lacks. Even with this many
    // coins the purchase must leave the purse unchanged.
    for (int i = 0; i < 5; ++i) {
        Call("BoatSelectionPageHandler", "OnClick", "BTN_RARROW");
        app_.Seconds(0.1);
    }
    Call("BoatSelectionPageHandler", "BuyCarByCoins");
    EXPECT_EQ(Pref("TotalCoins"), 2'000'000'000 - 1);
    EXPECT_EQ(Field("BoatSelectionPageHandler", "PlayBtn"), "inactive");
}

}  // namespace
