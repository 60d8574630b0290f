// Screen template files as a build ships or a studio writes them: read, and when they are
// templates, built into objects and destroyed again.
#include "engine/assets/screen_template.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& app = fuzz::App();
    std::function<void(engine::GameObject&)> build;
    std::string error;
    if (engine::ReadScreenTemplate(fuzz::Bytes(data, size), build, error) != engine::ScreenTemplateRead::Built)
        return 0;
    auto* root = engine::GameObject::Create("Fuzzed");
    {
        engine::World::ConstructionScope scope(app.world());
        build(*root);
    }
    engine::GameObject::Destroy(root);
    app.StepFrames(1);
    return 0;
}
