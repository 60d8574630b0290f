// Materials with named properties ("_Progress", "_MainTex" offset) that drive what a
// graphic draws.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/math.hpp"

namespace engine {

class Material {
public:
    explicit Material(std::string shader = "UI/Default") : shader_(std::move(shader)) {}

    const std::string& shader() const { return shader_; }
    void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
    // Integers are kept as floats, as shaders see them.
    void SetInt(std::string_view name, int value) { SetFloat(name, static_cast<float>(value)); }
    float GetFloat(std::string_view name) const;
    bool HasProperty(std::string_view name) const;
    void SetColor(std::string_view name, Color color) { colors_[std::string(name)] = color; }
    Color GetColor(std::string_view name) const;
    Vector2 mainTextureOffset;

private:
    std::string shader_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Color, std::less<>> colors_;
};

}  // namespace engine
