#include "backend/console/login_throttle.hpp"

#include <algorithm>

namespace backend::console {
namespace {

constexpr std::chrono::seconds kLongestWait{300};
// A source quiet this long starts again from its first failure.
constexpr std::chrono::hours kForgetAfter{1};

}  // namespace

std::optional<std::chrono::seconds> LoginThrottle::Wait(const std::string& source, Clock::time_point now) {
    std::lock_guard guard(lock_);
    const auto found = sources_.find(source);
    if (found == sources_.end() || found->second.until <= now) return std::nullopt;
    return std::chrono::ceil<std::chrono::seconds>(found->second.until - now);
}

void LoginThrottle::Failed(const std::string& source, Clock::time_point now) {
    std::lock_guard guard(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end()) {
        if (sources_.size() >= capacity_) {
            const auto quietest = std::min_element(sources_.begin(), sources_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            });
            sources_.erase(quietest);
        }
        found = sources_.emplace(source, Record{}).first;
    }
    auto& record = found->second;
    if (now - record.last > kForgetAfter) record.failures = 0;
    record.failures = std::min(record.failures + 1, 32);
    record.last = now;
    const auto wait =
        std::min<std::chrono::seconds>(std::chrono::seconds(1LL << std::min(record.failures - 1, 9)), kLongestWait);
    record.until = now + wait;
}

void LoginThrottle::Succeeded(const std::string& source) {
    std::lock_guard guard(lock_);
    sources_.erase(source);
}

}  // namespace backend::console
