// Integer clamping, random picks, a list shuffle and an array builder.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/random.hpp"

namespace Tarvo::Core::Utils::Extension {

class Vexa_Mathf {
public:
    // The lower bound is tested first: with min > max every value below min gives min.
    static std::int32_t Clamp(std::int32_t val, std::int32_t min, std::int32_t max) {
        if (val < min) return min;
        if (val > max) return max;
        return val;
    }

    // A uniformly drawn element. Throws std::out_of_range when there is none.
    template <class T>
    static const T& RandomElementFrom(std::span<const T> items) {
        if (items.empty()) throw std::out_of_range("RandomElementFrom needs at least one element");
        return items[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(items.size())))];
    }
    template <class T>
    static const T& RandomElementFrom(const std::vector<T>& list) {
        return RandomElementFrom(std::span<const T>(list));
    }
    template <class T, std::size_t N>
    static const T& RandomElementFrom(const std::array<T, N>& array) {
        return RandomElementFrom(std::span<const T>(array));
    }

    // As many random swaps of two positions as there are elements.
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        const int count = static_cast<int>(list.size());
        for (int i = 0; i < count; ++i) {
            const auto a = static_cast<std::size_t>(engine::Random::Range(0, count));
            const auto b = static_cast<std::size_t>(engine::Random::Range(0, count));
            using std::swap;  // also swaps the proxies of a std::vector<bool>
            if (a != b) swap(list[a], list[b]);
        }
    }

    // Element i is `callback(i)`, called for i = 0, 1, ... in order; no call for length 0.
    template <class Callback>
    static auto GetNewArrayOf(std::size_t length, Callback&& callback) {
        std::vector<std::invoke_result_t<Callback&, std::size_t>> array;
        array.reserve(length);
        for (std::size_t i = 0; i < length; ++i) array.push_back(callback(i));
        return array;
    }
};

}  // namespace Tarvo::Core::Utils::Extension
