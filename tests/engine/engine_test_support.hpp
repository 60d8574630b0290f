// Small fixtures shared by the engine's tests: a behaviour that writes its hooks into a
// journal, a bare routine host, and readers of the captured log.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/time.hpp"

namespace enginetest {

using Journal = std::vector<std::string>;

// Writes "NAME.Hook" for every lifecycle hook; `onUpdate` runs inside Update when set.
class Recorder : public engine::Behaviour {
    ENGINE_COMPONENT("Recorder")
public:
    Recorder(Journal* journal, std::string label) : journal_(journal), label_(std::move(label)) {}
    std::function<void()> onUpdate;
    int value = 0;  // set by a builder before the component wakes
    int valueSeenInAwake = -1;

protected:
    void Awake() override {
        valueSeenInAwake = value;
        Write("Awake");
    }
    void OnEnable() override { Write("OnEnable"); }
    void Start() override { Write("Start"); }
    void Update() override {
        Write("Update");
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override { Write("LateUpdate"); }
    void OnDisable() override { Write("OnDisable"); }
    void OnDestroy() override { Write("OnDestroy"); }

private:
    void Write(std::string_view hook) { journal_->push_back(label_ + "." + std::string(hook)); }
    Journal* journal_;
    std::string label_;
};

// A behaviour with no hooks of its own, to host routines and delayed calls.
class Host : public engine::Behaviour {
    ENGINE_COMPONENT("Host")
};

inline Host* MakeHost(const std::string& name = "host", engine::GameObject* parent = nullptr) {
    return engine::GameObject::Create(name, parent)->AddComponent<Host>();
}

inline int Frame() { return static_cast<int>(engine::Time::frameCount()); }

inline std::vector<engine::LogLine> LinesOf(engine::LogLevel level) {
    std::vector<engine::LogLine> lines;
    for (auto& line : engine::Debug::Captured())
        if (line.level == level) lines.push_back(line);
    return lines;
}

inline void WriteText(const std::filesystem::path& file, std::string_view text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace enginetest
