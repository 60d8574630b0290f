// Quotas on what clients may make the service store, counted in the storage so that every
// instance sharing it counts against the same ones.
#pragma once

#include <optional>
#include <vector>

#include "backend/answer.hpp"
#include "backend/storage.hpp"

namespace backend {

// The analytics endpoint's quotas. A game sends a batch of events every so often; these leave
// room for a busy session and stop one that floods.
struct AnalyticsQuotas {
    QuotaLimit perSession{1000, 8u << 20, std::chrono::hours(1)};
    QuotaLimit perDevice{5000, 32u << 20, std::chrono::hours(24)};
};

// Counts every charge, or, when one is past its quota, none of them and answers the 429 that
// names it ("session", "device": the charge's key up to its ':').
std::optional<Answer> ChargeQuotas(Storage& storage, const std::vector<QuotaCharge>& charges);
// The 429 for the charge of `charges` whose key is `refusedKey`.
Answer QuotaRefusal(const std::vector<QuotaCharge>& charges, const std::string& refusedKey);

}  // namespace backend
