/*
 * Turns two authored JSON files into the StoreLinks and HeroEntry values the screens are built
 * from. Both loaders get the parsed file from ReadGameAsset and check a member's type before
 * reading it. A bad member is logged and leaves a default behind, so the rest of the entry still
 * loads. A hero's index is its position in the authored list.
 */
#include "game/front_end_data.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "game/game_data.hpp"
#include "game/progress_keys.hpp"

namespace {

// `where` only labels the log line. An authored empty string passes without a log.
std::string StringMember(const nlohmann::json& object, const char* key, const std::string& where) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
    engine::Debug::LogError(where + ": \"" + key + "\" is missing or not a string");
    return {};
}

// Stays silent on failure so that ReadHero can report position and rotation in one message. Whole
// numbers count too: [0, 2, 5] is accepted.
std::optional<engine::Vector3> VectorMember(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array() || it->size() != 3) return std::nullopt;
    for (const auto& value : *it)
        if (!value.is_number()) return std::nullopt;
    return engine::Vector3{(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>()};
}

HeroEntry ReadHero(const nlohmann::json& json, int index) {
    const std::string where = "game/heroes.json hero " + std::to_string(index);
    HeroEntry hero;
    // Set before any check, because the struct's default price of 0 would make a broken hero free.
    hero.price = kPriceNotForSale;
    if (!json.is_object()) {
        engine::Debug::LogError(where + ": not an object");
        return hero;
    }
    hero.name = StringMember(json, "name", where);
    hero.sprite = StringMember(json, "sprite", where);
    hero.portrait = StringMember(json, "portrait", where);
    const auto price = json.find("price");
    // The type test comes first because reading a string as a number would throw. Comparing in 64
    // bits rejects 3000000000 instead of narrowing it; -1 and 2.0 are rejected too, while 0
    // passes.
    if (price != json.end() && price->is_number_integer() && price->get<std::int64_t>() >= 0 &&
        price->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max())
        hero.price = price->get<int>();
    else
        engine::Debug::LogError(where + ": \"price\" must be a whole number of coins from 0 up");
    const auto viewpoint = json.find("viewpoint");
    const auto position =
        viewpoint != json.end() && viewpoint->is_object() ? VectorMember(*viewpoint, "position") : std::nullopt;
    const auto rotation =
        viewpoint != json.end() && viewpoint->is_object() ? VectorMember(*viewpoint, "rotation") : std::nullopt;
    // A half-authored viewpoint is dropped whole, so a position never gets paired with a default
    // rotation.
    if (position && rotation) {
        hero.viewPosition = *position;
        hero.viewRotation = *rotation;
    } else {
        engine::Debug::LogError(where + ": \"viewpoint\" needs a \"position\" and a \"rotation\" of three numbers");
    }
    return hero;
}

}  // namespace

StoreLinks LoadStoreLinks() {
    StoreLinks links;
    const auto& json = ReadGameAsset("game/links.json");
    if (!json) return links;
    links.videoChannelPage = StringMember(*json, "videoChannelPage", "game/links.json");
    links.gameStorePage = StringMember(*json, "gameStorePage", "game/links.json");
    links.developerPage = StringMember(*json, "developerPage", "game/links.json");
    links.promotedGamePage = StringMember(*json, "promotedGamePage", "game/links.json");
    return links;
}

std::vector<HeroEntry> LoadHeroCatalogue() {
    std::vector<HeroEntry> heroes;
    const auto& json = ReadGameAsset("game/heroes.json");
    const nlohmann::json* list = GameAssetList(json, "heroes", "game/heroes.json");
    if (list && list->size() != static_cast<std::size_t>(kHeroCount))
        engine::Debug::LogError("game/heroes.json: expected " + std::to_string(kHeroCount) + " heroes, found " +
                                std::to_string(list->size()));
    // Runs over kHeroCount, not the list size. If six are expected and four authored, indexes 4
    // and 5 become blanks; a seventh entry would be ignored.
    for (int i = 0; i < kHeroCount; ++i) {
        if (list && static_cast<std::size_t>(i) < list->size()) {
            heroes.push_back(ReadHero((*list)[static_cast<std::size_t>(i)], i));
        } else {
            HeroEntry missing;
            missing.price = kPriceNotForSale;
            heroes.push_back(missing);
        }
    }
    return heroes;
}

void OpenAddress(const std::string& address, const char* what) {
    if (address.empty()) {
        engine::Debug::LogError(std::string("No address authored for ") + what);
        return;
    }
    engine::Application::OpenURL(address);
}
