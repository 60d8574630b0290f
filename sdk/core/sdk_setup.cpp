#include "sdk/core/sdk_setup.hpp"

#include <nlohmann/json.hpp>

#include "engine/assets/config_asset.hpp"
#include "engine/assets/resources.hpp"
#include "engine/assets/text_file.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_builder.hpp"
#include "sdk/analytics/vexa_analytics.hpp"
#include "sdk/core/core_config.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/data/cindra_utils.hpp"
#include "sdk/remote/file_remote_config.hpp"

namespace Tarvo {
namespace {

using Core::Modules::Module;

constexpr const char* kManagerTemplateFile = "templates/TarvoManager.json";
// Above every game screen, so the SDK's overlays cover them.
constexpr int kDefaultSortingOrder = 100;

nlohmann::json ReadTemplateValues(const char* relativePath) {
    const auto file = engine::Application::assetsPath() / relativePath;
    const auto text = engine::ReadTextFile(file);
    if (!text) {
        engine::Debug::LogError("Template values not found: " + file.string());
        return nlohmann::json::object();
    }
    auto values = nlohmann::json::parse(*text, nullptr, false);
    if (values.is_discarded() || !values.is_object()) {
        engine::Debug::LogError("Template values are not a JSON object: " + file.string());
        return nlohmann::json::object();
    }
    return values;
}

// Accepts exactly two numbers: [1920, 1080] gives that size, while [1920] or ["1920", 1080] gives
// the fallback without an error line.
engine::Vector2 ReadSize(const nlohmann::json& values, const char* key, engine::Vector2 fallback) {
    const auto it = values.find(key);
    if (it == values.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
        return fallback;
    return {(*it)[0].get<float>(), (*it)[1].get<float>()};
}

// Each listed asset loads (and runs its load hook) here, before the manager's start-up.
// An entry that fails to load stays in the list as an empty one.
std::vector<engine::Ref<Module>> LoadModules(const nlohmann::json& values) {
    std::vector<engine::Ref<Module>> modules;
    const auto list = values.find("modules");
    if (list == values.end() || !list->is_array()) {
        // An empty template would start an SDK without a single module, silently.
        engine::Debug::LogError(std::string(kManagerTemplateFile) + ": \"modules\" is missing or not a list");
        return modules;
    }
    for (const auto& entry : *list) {
        // Stays null unless a module is found, and is added either way: three entries with a bad
        // second one give three slots, the middle one empty. Code that walks the list has to check
        // for that.
        Module* module = nullptr;
        if (entry.is_string()) {
            auto* asset = engine::ConfigAssets::Load(entry.get<std::string>());
            // The cast gives null both for an asset that did not load and for one of another type;
            // testing the asset too limits the message below to the second case.
            module = dynamic_cast<Module*>(asset);
            if (asset && !module)
                engine::Debug::LogError("Configuration asset " + entry.get<std::string>() + " is not an SDK module");
        }
        modules.emplace_back(module);
    }
    return modules;
}

void BuildTarvoManager(engine::GameObject& root) {
    const auto values = ReadTemplateValues(kManagerTemplateFile);
    auto* canvas = root.AddComponent<engine::Canvas>();
    canvas->sortingOrder = values.value("sortingOrder", kDefaultSortingOrder);
    auto* scaler = root.AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = ReadSize(values, "referenceResolution", {1280, 720});
    root.AddComponent<engine::GraphicRaycaster>();
    auto modules = LoadModules(values);
    const auto& added = RunModules();
    modules.insert(modules.end(), added.begin(), added.end());
    root.AddComponent<TarvoManager>()->modules = std::move(modules);
}

void BuildQrPanel(engine::GameObject& root) {
    namespace ui = engine::ui;
    root.AddComponent<engine::RectTransform>()->Stretch();
    // The zero size is only a placeholder, since Stretch makes the dimming image fill the panel.
    ui::MakeImage(&root, "Dim", ui::kCenter, {0, 0}, {0, 0}, {0, 0, 0, 0.75f})
        ->gameObject()
        ->GetComponent<engine::RectTransform>()
        ->Stretch();
    auto* window = ui::MakeImage(&root, "Window", ui::kCenter, {0, 0}, {720, 560}, {1, 1, 1, 1})->gameObject();
    ui::MakeLabel(window, "Title", ui::kTop, {0, -50}, {660, 60}, "Scan the code with your phone", 36,
                  {0.1f, 0.1f, 0.1f, 1});
    // The code stands for the link below it; the same panel serves both links.
    ui::MakeImage(window, "QRCode", ui::kCenter, {0, 20}, {280, 280}, {0, 0, 0, 1});
    std::string links;
    // The links are read once, as the panel is built. With no configuration loaded the label stays
    // empty and the panel still opens.
    if (auto* config = CoreConfig::Instance()) links = config->PrivacyPolicyUrl + "\n" + config->TermsOfServiceUrl;
    ui::MakeLabel(window, "Link", ui::kBottom, {0, 130}, {660, 60}, links, 22, {0.2f, 0.2f, 0.2f, 1});
    ui::MakeButton(window, "CloseButton", ui::kBottom, {0, 50}, {240, 70}, "Close", {0.16f, 0.5f, 0.9f, 1}, nullptr);
}

}  // namespace

void RegisterSdkContent() {
    engine::ConfigAssets::RegisterType<CoreConfig>("CoreConfig");
    engine::ConfigAssets::RegisterType<Core::Modules::FileRemoteConfig>("FileRemoteConfig");
    engine::Resources::RegisterTemplate("TarvoManager", BuildTarvoManager);
    engine::Resources::RegisterTemplate("QRPanel", BuildQrPanel);
    CoreConfig::SetBackendStartUp(&Core::Utils::CindraUtils::Init);
    TarvoManager::started().Subscribe([](bool) {
        if (auto* manager = TarvoManager::Instance()) Core::Utils::VexaAnalytics::RegisterWithInspector(*manager);
    });
}

}  // namespace Tarvo
