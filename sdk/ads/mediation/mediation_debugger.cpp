#include "sdk/ads/mediation/mediation_debugger.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/modal_panel.hpp"
#include "engine/ui/ui_builder.hpp"
#include "sdk/ads/mediation/ad_delegate_multiplexer.hpp"
#include "sdk/core/tarvo_manager.hpp"

namespace Tarvo::Ads {
namespace {

namespace ui = engine::ui;
using Core::Ads::AdDelegateState;
using Outcome = AdDelegateMultiplexer::LoadOutcome;

// Above the game and the SDK's overlays, below an advert's card, so an advert shown while
// it is open is seen over it.
constexpr int kSortingOrder = std::numeric_limits<short>::max() - 1;
constexpr engine::Color kBackdrop{0.02f, 0.03f, 0.06f, 0.92f};
constexpr engine::Color kPanel{0.09f, 0.11f, 0.18f, 1};
constexpr engine::Color kHeading{0.98f, 0.62f, 0.12f, 1};
constexpr engine::Color kMuted{0.62f, 0.67f, 0.78f, 1};
constexpr engine::Color kText{0.93f, 0.95f, 1, 1};
constexpr engine::Color kLoaded{0.35f, 0.85f, 0.45f, 1};
constexpr engine::Color kLoading{0.98f, 0.84f, 0.3f, 1};

constexpr std::size_t kRowsPerType = 5;
constexpr float kRowHeight = 30;
constexpr float kRefreshSeconds = 0.25f;

struct Column {
    const char* title;
    float left;
    float width;
};
constexpr std::array<Column, 7> kColumns{{{"#", 30, 40},
                                          {"Network", 70, 170},
                                          {"Placement", 240, 150},
                                          {"Placement id", 390, 200},
                                          {"Cache", 590, 130},
                                          {"State", 720, 120},
                                          {"Last load", 840, 280}}};

struct DebuggerState {
    engine::Ref<MediationDebugger> open;
};

DebuggerState& Shared() { return engine::AppState<DebuggerState>(); }

engine::Text* Cell(engine::GameObject* parent, const std::string& name, const Column& column, float top,
                   const std::string& text, int size, engine::Color color) {
    return ui::MakeLabel(parent, name, ui::kTopLeft, {column.left + column.width / 2, top - kRowHeight / 2},
                         {column.width, kRowHeight}, text, size, color, engine::TextAnchor::MiddleLeft);
}

std::string OutcomeText(const Outcome& outcome) {
    if (outcome.kind == Outcome::Kind::None) return "not tried yet";
    const auto ago = static_cast<long long>(std::floor(engine::Time::realtimeAsDouble() - outcome.realtime));
    const char* what = outcome.kind == Outcome::Kind::Loaded   ? "loaded"
                       : outcome.kind == Outcome::Kind::Failed ? "failed"
                                                               : "timed out";
    return fmt::format("{} {} s ago", what, ago);
}

engine::Color StateColor(AdDelegateState state) {
    switch (state) {
        case AdDelegateState::Loaded:
            return kLoaded;
        case AdDelegateState::Loading:
            return kLoading;
        case AdDelegateState::Showing:
            return kHeading;
        case AdDelegateState::Free:
            break;
    }
    return kText;
}

std::string SourceText(const AdManager* module) {
    if (!module) return "Configuration: (none)";
    if (!Core::Modules::Ads_Core::Instance()) return "Configuration: (none): ads do not run on this device";
    const auto source = module->configSource();
    if (source == AdManager::ConfigSource::Pending) return "Configuration: waiting for the backend's answer";
    std::string text = fmt::format("Configuration: {}", Name(source));
    if (source == AdManager::ConfigSource::Defaults) return text + " (no document: each network's default unit)";
    return text + ", version " + module->configVersion().value_or("(none)");
}

}  // namespace

std::string DescribeWaterfall(const AdDelegateMultiplexer* waterfall) {
    if (!waterfall || waterfall->Delegates().empty()) return "(none)";
    std::string text;
    for (const auto& delegate : waterfall->Delegates()) {
        if (!text.empty()) text += ", ";
        text += fmt::format("{}/{}/{}/{}/{}", delegate->network, delegate->placement, delegate->PlacementId(),
                            delegate->cacheLimit, Name(delegate->State()));
    }
    return text;
}

void RegisterMediationInspection(TarvoManager& manager, AdManager& module) {
    const engine::Ref<AdManager> self(&module);
    auto registration =
        engine::Inspector::Register(manager, "AdManager")
            .Field("ConfigSource", "Where the advertising configuration came from: fetched, stored or defaults",
                   [self] {
                       const auto* running = self.Get();
                       return std::string(running && Core::Modules::Ads_Core::Instance() == running
                                              ? Name(running->configSource())
                                              : "(none)");
                   })
            .Field("ConfigVersion", "The configuration's \"version\" as JSON text, or (none)",
                   [self] {
                       const auto* running = self.Get();
                       return running ? running->configVersion().value_or("(none)") : std::string("(none)");
                   })
            .Field("InterstitialWaterfall", "network/placement/placementId/cacheLimit/State of each entry, in order",
                   [] { return DescribeWaterfall(AdManager::Waterfall(AdManager::Type::Interstitial).get()); })
            .Field("RewardedWaterfall", "network/placement/placementId/cacheLimit/State of each entry, in order",
                   [] { return DescribeWaterfall(AdManager::Waterfall(AdManager::Type::Rewarded).get()); });
    if (!engine::Application::isDebugBuild()) return;
    registration
        .Operation("ShowDebugger", "Opens the mediation debugger (development builds only)",
                   [self] {
                       if (auto* running = self.Get()) MediationDebugger::Show(*running);
                   })
        .Operation("HideDebugger", "Closes the mediation debugger", [] { MediationDebugger::Hide(); })
        .Field("DebuggerOpen", "Whether the mediation debugger is open",
               [] { return std::string(MediationDebugger::IsOpen() ? "true" : "false"); });
}

// The panel's labels: the source line, and per ad type a heading and rows of cells.
struct MediationDebugger::Layout {
    struct Section {
        AdManager::Type type;
        engine::Ref<engine::Text> heading;
        std::vector<std::array<engine::Ref<engine::Text>, kColumns.size()>> rows;
    };
    engine::Ref<engine::Text> source;
    std::array<Section, 2> sections{{{AdManager::Type::Interstitial, {}, {}}, {AdManager::Type::Rewarded, {}, {}}}};
};

MediationDebugger::MediationDebugger() : layout_(std::make_unique<Layout>()) {}
MediationDebugger::~MediationDebugger() = default;

MediationDebugger* MediationDebugger::Show(AdManager& module) {
    if (auto* open = Shared().open.Get()) return open;
    auto* root = ui::MakeCanvas("MediationDebugger", {1280, 720}, 0.5f, kSortingOrder);
    engine::GameObject::DontDestroyOnLoad(root);
    auto* debugger = root->AddComponent<MediationDebugger>();
    debugger->module_.Reset(&module);

    ui::MakeImage(root, "Backdrop", ui::kCenter, {0, 0}, {0, 0}, kBackdrop)
        ->gameObject()
        ->GetComponent<engine::RectTransform>()
        ->Stretch();
    auto* panel = ui::MakeImage(root, "Panel", ui::kCenter, {0, 0}, {1180, 660}, kPanel)->gameObject();
    ui::MakeLabel(panel, "Title", ui::kTopLeft, {330, -36}, {600, 50}, "<b>Mediation debugger</b>", 34, kText,
                  engine::TextAnchor::MiddleLeft);
    auto& layout = *debugger->layout_;
    layout.source.Reset(ui::MakeLabel(panel, "Source", ui::kTopLeft, {480, -82}, {900, 36}, "", 22, kMuted,
                                      engine::TextAnchor::MiddleLeft));
    auto* close = ui::MakeButton(panel, "CloseButton", ui::kTopRight, {-100, -40}, {160, 52}, "Close", kHeading,
                                 [] { Hide(); }, 26, {0.1f, 0.08f, 0.05f, 1});

    float top = -112;
    for (auto& section : layout.sections) {
        const std::string prefix = std::string(Name(section.type));
        section.heading.Reset(ui::MakeLabel(panel, prefix + "Heading", ui::kTopLeft, {570, top - 20}, {1080, 40}, "",
                                            26, kHeading, engine::TextAnchor::MiddleLeft));
        top -= 42;
        for (std::size_t column = 0; column < kColumns.size(); ++column)
            Cell(panel, prefix + "Column" + std::to_string(column), kColumns[column], top, kColumns[column].title, 18,
                 kMuted);
        top -= kRowHeight;
        section.rows.resize(kRowsPerType);
        for (std::size_t index = 0; index < kRowsPerType; ++index) {
            for (std::size_t column = 0; column < kColumns.size(); ++column)
                section.rows[index][column].Reset(
                    Cell(panel, prefix + "Row" + std::to_string(index) + "_" + std::to_string(column), kColumns[column],
                         top, "", 20, kText));
            top -= kRowHeight;
        }
        top -= 14;
    }

    // Escape closes it; the selection comes back to the game when it goes.
    auto* modal = root->AddComponent<engine::ModalPanel>();
    modal->firstSelected.Reset(close->gameObject());
    modal->onBack = [] { Hide(); };
    Shared().open.Reset(debugger);
    debugger->Refresh();
    return debugger;
}

void MediationDebugger::Hide() {
    auto& open = Shared().open;
    if (auto* debugger = open.Get()) engine::GameObject::Destroy(debugger->gameObject());
    open.Reset();
}

bool MediationDebugger::IsOpen() { return static_cast<bool>(Shared().open); }

void MediationDebugger::Update() {
    if (engine::Time::realtimeAsDouble() < nextRefresh_) return;
    Refresh();
}

void MediationDebugger::Refresh() {
    nextRefresh_ = engine::Time::realtimeAsDouble() + kRefreshSeconds;
    const auto set = [](const engine::Ref<engine::Text>& label, const std::string& text) {
        auto* cell = label.Get();
        if (cell && cell->text != text) cell->text = text;
    };
    set(layout_->source, SourceText(module_.Get()));
    for (auto& section : layout_->sections) {
        const auto waterfall = AdManager::Waterfall(section.type);
        const std::size_t entries = waterfall ? waterfall->Delegates().size() : 0;
        std::string heading = fmt::format("<b>{} waterfall</b>", Name(section.type));
        if (!waterfall)
            heading += "   not built";
        else if (entries == 0)
            heading += "   no entries: nothing loads";
        else
            heading += fmt::format("   {} {}{}", entries, entries == 1 ? "entry" : "entries",
                                   waterfall->IsCaching() ? ", load loop running" : "");
        set(section.heading, heading);
        for (std::size_t index = 0; index < section.rows.size(); ++index) {
            auto& cells = section.rows[index];
            std::array<std::string, kColumns.size()> texts{};
            const bool shown = index < entries && !(index + 1 == section.rows.size() && entries > section.rows.size());
            if (shown) {
                const auto& delegate = waterfall->Delegates()[index];
                texts = {std::to_string(index + 1),
                         delegate->network,
                         delegate->placement,
                         delegate->PlacementId(),
                         fmt::format("{} of {}", delegate->cacheCount, delegate->cacheLimit),
                         std::string(Name(delegate->State())),
                         OutcomeText(waterfall->LastOutcome(index))};
                if (auto* state = cells[5].Get()) state->color = StateColor(delegate->State());
            } else if (index < entries) {
                texts[1] =
                    fmt::format("and {} more (print AdManager.{}Waterfall)", entries - index, Name(section.type));
            }
            for (std::size_t column = 0; column < cells.size(); ++column) set(cells[column], texts[column]);
        }
    }
}

}  // namespace Tarvo::Ads
