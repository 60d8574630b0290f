// Where a module kind keeps its class-wide `Instance`: set when a module publishes itself,
// cleared when it withdraws, read as none once that asset is destroyed, and gone with its
// application (each application has its own).
#pragma once

#include <type_traits>

#include "engine/core/app_state.hpp"
#include "engine/core/object.hpp"

namespace Tarvo::Core::Modules {

// `State` is the kind's per-application state, which holds the reference as `instance`
// beside the rest of its class-wide state (its constructor runs on the first use of either);
// without one, the slot holds the reference alone.
template <class T, class State = void>
class ModuleSlot {
    struct InstanceOnly {
        engine::Ref<T> instance;
    };
    using Holder = std::conditional_t<std::is_void_v<State>, InstanceOnly, State>;

public:
    static T* Get() { return engine::AppState<Holder>().instance.Get(); }
    static void Set(T* module) { engine::AppState<Holder>().instance.Reset(module); }
    static void Clear() { Set(nullptr); }
};

}  // namespace Tarvo::Core::Modules
