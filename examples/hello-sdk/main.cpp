// hello-sdk: the smallest game on the Tarvo SDK. It starts an application with the SDK
// manager and one screen of its own, asks once for a rewarded video, runs two seconds of
// frames headless and prints what the SDK reports. Usage: hello-sdk DATA_DIR [--offline]
#include <engine/core/application.hpp>
#include <engine/core/behaviour.hpp>
#include <engine/core/scene.hpp>
#include <engine/core/world.hpp>
#include <engine/net/web_request.hpp>
#include <engine/ui/selectable.hpp>
#include <iostream>
#include <sdk/ads/ads_core.hpp>
#include <sdk/core/player_info.hpp>
#include <sdk/core/sdk_setup.hpp>
#include <sdk/core/tarvo_manager.hpp>
#include <sdk/ui/async_operation_ui.hpp>
#include <string_view>

// The game's one screen: tells the SDK where the player is once the manager has started.
class HelloScreen : public engine::Behaviour {
    ENGINE_COMPONENT("HelloScreen")

protected:
    void Start() override {
        Tarvo::TarvoManager::Instance();  // the manager is made from its template on first use
        StartRoutine(Greet());
    }

private:
    engine::Routine Greet() {
        co_yield engine::WaitForSeconds{1};
        Tarvo::TarvoManager::RegisterSceneLocation("Hello");
        std::cout << "hello-sdk: the SDK manager started (launch " << Tarvo::Core::PlayerInfo::LaunchCount()
                  << ", device type " << Name(Tarvo::TarvoManager::deviceType()) << ")\n";
        std::cout << "hello-sdk: scene location " << Tarvo::TarvoManager::CurrentSceneLocation().value_or("none")
                  << "\n";
        StartRoutine(AskForAVideo(gameObject()->AddComponent<engine::Button>()));
    }

    // The button is off while the SDK works on the request, and on again once it is over,
    // whether or not the callback came (it never does when no video could be shown).
    engine::Routine AskForAVideo(engine::Button* button) {
        using Tarvo::Core::Modules::Ads_Core;
        button->interactable = false;
        // Without an ads module in the manager's list the answer is false, at once.
        Ads_Core::ShowRewarded([](bool rewarded) {
            std::cout << "hello-sdk: rewarded video answered " << (rewarded ? "true" : "false") << "\n";
        });
        const engine::WaitWhile busy{[] {
            auto* overlay = Tarvo::Core::UI::AsyncOperationUI::ui();
            return Ads_Core::IsAnyAdShowing() || (overlay && overlay->gameObject()->activeInHierarchy());
        }};
        co_yield busy;
        button->interactable = true;
        std::cout << "hello-sdk: the video button is on again\n";
    }
};

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: hello-sdk DATA_DIR [--offline]\n";
        return 2;
    }
    engine::ApplicationOptions options;
    options.dataDirectory = argv[1];
    options.assetsDirectory = HELLO_ASSETS_DIR;
    options.identifier = "com.example.hellosdk";
    options.productName = "Hello SDK";
    engine::Application app(options);
    if (argc > 2 && std::string_view(argv[2]) == "--offline") engine::WebRequests::SetOffline(true);

    Tarvo::RegisterSdkContent();
    engine::SceneManager::RegisterScene("Hello",
                                        [] { engine::GameObject::Create("HelloScreen")->AddComponent<HelloScreen>(); });
    app.world().LoadSceneNow("Hello");
    app.StepSeconds(2);
    app.RunQuitPath();
    return 0;
}
