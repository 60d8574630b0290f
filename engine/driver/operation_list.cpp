/*
 * Gathers what the inspector publishes while each registered scene runs, and prints it as lines a
 * script could use. The collector merges the current members into one list after every load and
 * every frame, since a member may be there only briefly. Probes then reload the scene and call an
 * operation to reach later screens. The finished list is sorted, and the printer lines up its
 * descriptions.
 */
#include "engine/driver/operation_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>
#include <tuple>

#include "engine/core/application.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/world.hpp"

namespace engine {
namespace {

// One key serves both to spot duplicates and to sort, so the two cannot disagree. It holds
// references, so the member must outlive it.
auto SortKey(const Inspector::Member& member) { return std::tie(member.type, member.kind, member.name); }

std::string Usage(const Inspector::Member& member) {
    if (member.kind == Inspector::Member::Kind::Field) return "print " + member.type + "." + member.name;
    std::string usage = "call " + member.type + "." + member.name;
    if (member.argument == Inspector::Member::Argument::Int) usage += " N";
    if (member.argument == Inspector::Member::Argument::String) usage += " TEXT";
    return usage;
}

}  // namespace

std::vector<Inspector::Member> CollectInspectorMembers(Application& application, double secondsPerScene,
                                                       const std::vector<std::string>& probes) {
    std::vector<Inspector::Member> seen;
    auto keep = [&seen] {
        for (auto& member : Inspector::Members()) {
            const bool known = std::any_of(seen.begin(), seen.end(), [&](const Inspector::Member& other) {
                return SortKey(other) == SortKey(member);
            });
            if (!known) seen.push_back(std::move(member));
        }
    };
    // The cast truncates: 0.01 seconds at 60 frames per second is 0.6, hence 0, and the minimum of
    // 1 still lets the scene run a frame.
    const int frames = std::max(1, static_cast<int>(secondsPerScene * application.options().framesPerSecond));
    // Every frame: a screen may register something and leave again before the end.
    auto run = [&] {
        for (int frame = 0; frame < frames && !application.QuitRequested(); ++frame) {
            application.Frame();
            keep();
        }
    };
    for (const auto& scene : SceneManager::SceneNames()) {
        application.world().LoadSceneNow(scene);
        // Collects before the first frame too, for members that are gone once it has run.
        keep();
        run();
        for (const auto& probe : probes) {
            const auto dot = probe.find('.');
            if (dot == std::string::npos) continue;
            const std::string type = probe.substr(0, dot), operation = probe.substr(dot + 1);
            // Only where the probed type is live: elsewhere the call cannot reach anything.
            if (!Inspector::HasType(type)) continue;
            // A fresh load, so that a probe does not start from the screen an earlier run or probe
            // left behind.
            application.world().LoadSceneNow(scene);
            run();
            if (Inspector::Call(type, operation, std::nullopt) != Inspector::CallResult::Ok) continue;
            run();
        }
    }
    std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return SortKey(a) < SortKey(b); });
    return seen;
}

void PrintInspectorMembers(std::ostream& out, const std::vector<Inspector::Member>& members) {
    std::size_t width = 0;
    // A pass of its own, because the column width must be known before the first line is printed.
    for (const auto& member : members) width = std::max(width, Usage(member).size());
    for (const auto& member : members) {
        const std::string usage = Usage(member);
        if (member.description.empty())
            out << usage << "\n";
        else
            out << fmt::format("{:<{}}  {}\n", usage, width, member.description);
    }
}

}  // namespace engine
