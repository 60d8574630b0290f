#include "engine/assets/resources.hpp"

#include <array>
#include <fstream>
#include <map>
#include <set>

#include "engine/assets/screen_template.hpp"
#include "engine/assets/text_file.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/guard.hpp"
#include "engine/core/log.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {

using Builder = std::shared_ptr<const std::function<void(GameObject&)>>;

struct Registry {
    std::map<std::string, Builder, std::less<>> templates;
    // Names whose template file was looked at and is no template (or a broken one).
    std::set<std::string, std::less<>> notTemplates;
    std::map<std::string, std::shared_ptr<const Texture>, std::less<>> textures;
};

Registry& State() { return AppState<Registry>(); }

bool IsPlainName(std::string_view name) {
    return !name.empty() && name.find("..") == std::string_view::npos && name.front() != '/' &&
           name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Width and height from a PNG's header, without decoding it.
bool ReadPngSize(const std::filesystem::path& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 24> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return false;
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature.begin(), signature.end(), header.begin())) return false;
    // PNG numbers are big-endian: bytes 00 00 01 00 give 256. A value with its top bit set turns
    // negative and fails the final check.
    auto be32 = [&](std::size_t at) {
        return static_cast<int>(header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]);
    };
    width = be32(16);
    height = be32(20);
    return width > 0 && height > 0;
}

}  // namespace

void Resources::RegisterTemplate(std::string name, std::function<void(GameObject&)> build) {
    auto& state = State();
    state.notTemplates.erase(name);
    state.templates[std::move(name)] = std::make_shared<const std::function<void(GameObject&)>>(std::move(build));
}

bool Resources::HasTemplate(std::string_view name) { return LoadTemplate(name).has_value(); }

std::optional<ObjectTemplate> Resources::LoadTemplate(std::string_view name) {
    auto& state = State();
    if (const auto it = state.templates.find(name); it != state.templates.end())
        return ObjectTemplate(it->first, it->second);
    if (!IsPlainName(name) || state.notTemplates.count(name)) return std::nullopt;
    const std::string relative = "templates/" + std::string(name) + ".json";
    const auto text = ReadTextFile(Application::assetsPath() / relative);
    std::function<void(GameObject&)> build;
    std::string error;
    const auto read = text ? ReadScreenTemplate(*text, build, error) : ScreenTemplateRead::OtherKind;
    if (read != ScreenTemplateRead::Built) {
        if (read == ScreenTemplateRead::Refused) Debug::LogError(relative + ": not a usable screen template: " + error);
        state.notTemplates.emplace(name);
        return std::nullopt;
    }
    const auto entry =
        state.templates.emplace(std::string(name), std::make_shared<const std::function<void(GameObject&)>>(build))
            .first;
    return ObjectTemplate(entry->first, entry->second);
}

GameObject* Resources::Instantiate(std::string_view name, GameObject* parent) {
    const auto found = LoadTemplate(name);
    if (!found) {
        Debug::LogError("Resource template not found: " + std::string(name));
        return nullptr;
    }
    return Instantiate(*found, parent);
}

GameObject* Resources::Instantiate(const ObjectTemplate& source, GameObject* parent) {
    const auto build = source.build_;  // kept: the builder may register templates
    auto& world = World::Current();
    World::ConstructionScope scope(world);
    GameObject* root = world.CreateObject(source.name() + "(Clone)", parent);
    Guarded([&] { (*build)(*root); });
    return root;
}

void Resources::RegisterTexture(std::shared_ptr<const Texture> texture) {
    if (texture) State().textures[texture->name] = std::move(texture);
}

std::shared_ptr<const Texture> Resources::LoadTexture(std::string_view name) {
    auto& textures = State().textures;
    // Registered names are matched before the path check, so they need not be plain, and they win
    // over a file of the same name.
    if (const auto it = textures.find(name); it != textures.end()) return it->second;
    if (!IsPlainName(name)) return nullptr;
    const auto file = Application::assetsPath() / "sprites" / (std::string(name) + ".png");
    auto texture = std::make_shared<Texture>();
    // A failure is not remembered: the next request tries the file again.
    if (!ReadPngSize(file, texture->width, texture->height)) return nullptr;
    texture->name = std::string(name);
    texture->file = file;
    textures[texture->name] = texture;
    return texture;
}

std::shared_ptr<const Sprite> Resources::LoadSprite(std::string_view name) {
    auto texture = LoadTexture(name);
    if (!texture) return nullptr;
    // Measured before the texture pointer is moved away below.
    const Rect whole{0, 0, static_cast<float>(texture->width), static_cast<float>(texture->height)};
    return Sprite::Create(std::move(texture), whole, {0.5f, 0.5f});
}

}  // namespace engine
