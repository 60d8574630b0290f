// Authored data of the front-end screens, read from assets/game/ when a screen is built:
// the addresses the game opens and the hero catalogue (names, prices, art, viewpoints).
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.hpp"

struct StoreLinks {
    std::string videoChannelPage;  // the maker's video channel
    std::string gameStorePage;     // this game on the store
    std::string developerPage;     // the maker's developer page on the store
    std::string promotedGamePage;  // another game of the maker, offered as a free download
};

struct HeroEntry {
    std::string name;
    int price = 0;         // coins
    std::string sprite;    // showcase art on the hero selection
    std::string portrait;  // HUD portrait handed to the level
    engine::Vector3 viewPosition;
    engine::Vector3 viewRotation;  // Euler angles in degrees
};

// Price of a hero whose catalogue entry is missing or broken: such a hero cannot be bought.
inline constexpr int kPriceNotForSale = 2'000'000'000;

// assets/game/links.json. A missing or malformed file is logged; the missing addresses are
// empty, and OpenAddress refuses them.
StoreLinks LoadStoreLinks();
// assets/game/heroes.json: always one entry per hero. Broken or missing entries are logged
// and replaced by a nameless hero that is not for sale.
std::vector<HeroEntry> LoadHeroCatalogue();

// Opens `address` in the browser or store application; an empty address is logged instead.
void OpenAddress(const std::string& address, const char* what);
