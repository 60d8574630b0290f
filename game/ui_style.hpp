// The front end's look: one colour scheme and the few building blocks every screen uses
// (framed panels, raised buttons, the coin counter), laid out on the 1280x720 canvas.
#pragma once

#include <functional>
#include <string>

#include "engine/ui/ui_builder.hpp"

namespace Style {
inline constexpr engine::Color kBackground{0.055f, 0.065f, 0.125f, 1};
inline constexpr engine::Color kPanel{0.11f, 0.13f, 0.23f, 0.97f};
inline constexpr engine::Color kPanelEdge{0.98f, 0.62f, 0.16f, 1};
inline constexpr engine::Color kDim{0, 0, 0, 0.65f};
inline constexpr engine::Color kOrange{0.97f, 0.52f, 0.10f, 1};
inline constexpr engine::Color kGreen{0.16f, 0.70f, 0.33f, 1};
inline constexpr engine::Color kRed{0.86f, 0.18f, 0.20f, 1};
inline constexpr engine::Color kBlue{0.20f, 0.44f, 0.88f, 1};
inline constexpr engine::Color kPurple{0.52f, 0.30f, 0.86f, 1};
inline constexpr engine::Color kSlate{0.27f, 0.31f, 0.45f, 1};
inline constexpr engine::Color kGold{1.0f, 0.83f, 0.26f, 1};
inline constexpr engine::Color kText{1, 1, 1, 1};
inline constexpr engine::Color kMuted{0.72f, 0.76f, 0.88f, 1};
inline constexpr engine::Color kWhite{1, 1, 1, 1};

// A full-screen backdrop: the scheme's background colour under a hexagon pattern.
engine::Image* MakeBackdrop(engine::GameObject* canvas);
// A panel with a coloured frame; content added to the returned object draws on top.
engine::GameObject* MakePanel(engine::GameObject* parent, const std::string& name, engine::Vector2 anchor,
                              engine::Vector2 position, engine::Vector2 size, engine::Color fill = kPanel,
                              engine::Color edge = kPanelEdge, float edgeWidth = 4);
// A raised button: a darker lower lip, a lighter top band and a bold caption.
engine::Button* MakeButton(engine::GameObject* parent, const std::string& name, engine::Vector2 anchor,
                           engine::Vector2 position, engine::Vector2 size, const std::string& caption,
                           engine::Color colour, std::function<void()> onClick, int fontSize = 34);
// The coin counter panel in the top right corner; returns its balance label.
engine::Text* MakeCoinCounter(engine::GameObject* canvas, const std::string& name = "CoinCounter");
// A bold label with a soft drop shadow, grouped under an object called `name` (the
// label's parent), so the two show and hide together.
engine::Text* MakeTitle(engine::GameObject* parent, const std::string& name, engine::Vector2 anchor,
                        engine::Vector2 position, engine::Vector2 size, const std::string& text, int fontSize,
                        engine::Color colour = kText);
engine::Color Darker(engine::Color colour, float factor);
engine::Color Lighter(engine::Color colour, float amount);
}  // namespace Style
