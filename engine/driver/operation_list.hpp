// The operations and fields a driver script can reach. Components register them when they
// come to life, so this walks every registered scene of the running application and keeps
// what is published along the way: meant for a throwaway application, whose store and
// screens it changes.
#pragma once

#include <iosfwd>
#include <vector>

#include "engine/core/inspector.hpp"

namespace engine {

class Application;

// Loads each registered scene in turn and runs `secondsPerScene` of game time in it;
// returns every member seen, once each, sorted by type, kind and name. `probes`
// ("Type.Operation", no argument) reach screens that only show later, like the end of a
// fight: in a scene where one is live, the scene is loaded again for it, run, the probe
// called, and run again.
std::vector<Inspector::Member> CollectInspectorMembers(Application& application, double secondsPerScene,
                                                       const std::vector<std::string>& probes = {});

// One line each, as a script writes the step: "call Type.Operation [N|TEXT]" or
// "print Type.Field", padded, then the description.
void PrintInspectorMembers(std::ostream& out, const std::vector<Inspector::Member>& members);

}  // namespace engine
