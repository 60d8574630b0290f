// Internal to the preference store: the writes waiting to be committed, one final operation
// per key.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/prefs/preference_store.hpp"

namespace engine::prefs_detail {

// Hash tables with heterogeneous lookup: a std::string_view key finds a std::string entry
// without building a string.
struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
template <typename Value>
using KeyMap = std::unordered_map<std::string, Value, KeyHash, std::equal_to<>>;

// The writes of one or more frames: at most one final operation per key (the last write
// wins; nullopt is a delete), preceded by "delete everything" when DeleteAll was called
// (DeleteAll drops the operations recorded before it, so what remains in `operations` all
// happened after it). `sequence` is the number of the last frame batch folded in.
struct Batch {
    std::uint64_t sequence = 0;
    bool clearAll = false;
    KeyMap<std::optional<PreferenceValue>> operations;

    bool Empty() const { return !clearAll && operations.empty(); }
    void Reset() {
        sequence = 0;
        clearAll = false;
        operations.clear();
    }

    // Folds `later` (written after this batch) in, so that committing the result leaves the
    // store as committing both in order would. Leaves `later` empty.
    void Absorb(Batch& later) {
        if (later.clearAll) {
            clearAll = true;
            operations.swap(later.operations);
        } else {
            for (auto& [key, operation] : later.operations) {
                if (auto it = operations.find(key); it != operations.end())
                    it->second = std::move(operation);
                else
                    operations.emplace(key, std::move(operation));
            }
        }
        sequence = later.sequence;
        later.Reset();
    }
};

}  // namespace engine::prefs_detail
