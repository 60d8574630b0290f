// Resources by name: object templates (built in code, or screen templates authored as
// assets/templates/NAME.json; instantiated as "NAME(Clone)"), textures and sprites (PNG
// files under assets/sprites/, or registered by our own code).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.hpp"
#include "engine/ui/sprite.hpp"

namespace engine {

// An object template as a value: kept by whoever will instantiate it later.
class ObjectTemplate {
public:
    const std::string& name() const { return name_; }

private:
    friend class Resources;
    ObjectTemplate(std::string name, std::shared_ptr<const std::function<void(GameObject&)>> build)
        : name_(std::move(name)), build_(std::move(build)) {}
    std::string name_;
    std::shared_ptr<const std::function<void(GameObject&)>> build_;
};

class Resources {
public:
    // `build` fills the new root object (its name is already "NAME(Clone)").
    static void RegisterTemplate(std::string name, std::function<void(GameObject& root)> build);
    static bool HasTemplate(std::string_view name);
    // The template registered as `name`, else the screen template file
    // assets/templates/NAME.json; none when neither is one (a file that claims to be a screen
    // template but is broken logs an error, once).
    static std::optional<ObjectTemplate> LoadTemplate(std::string_view name);
    // Creates the template under `parent`; its components wake once it is built.
    // None, with a logged error, for an unknown name.
    static GameObject* Instantiate(std::string_view name, GameObject* parent = nullptr);
    static GameObject* Instantiate(const ObjectTemplate& source, GameObject* parent = nullptr);

    static void RegisterTexture(std::shared_ptr<const Texture> texture);
    // A registered texture, or assets/sprites/NAME.png; none when neither exists.
    static std::shared_ptr<const Texture> LoadTexture(std::string_view name);
    // A sprite over the whole texture, pivot at its centre.
    static std::shared_ptr<const Sprite> LoadSprite(std::string_view name);
};

}  // namespace engine
