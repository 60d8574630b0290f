#include "backend/quota.hpp"

namespace backend {

std::optional<Answer> ChargeQuotas(Storage& storage, const std::vector<QuotaCharge>& charges) {
    const auto refused = storage.Charge(charges, std::chrono::system_clock::now());
    if (!refused) return std::nullopt;
    return QuotaRefusal(charges, *refused);
}

Answer QuotaRefusal(const std::vector<QuotaCharge>& charges, const std::string& refusedKey) {
    for (const auto& charge : charges) {
        if (charge.key != refusedKey) continue;
        const auto what = charge.key.substr(0, charge.key.find(':'));
        auto answer =
            ErrorAnswer(429, "quota of this " + what + " reached: at most " + std::to_string(charge.limit.count) +
                                 " documents and " + std::to_string(charge.limit.bytes) + " bytes per " +
                                 std::to_string(charge.limit.window.count()) + " s");
        answer.headers.emplace_back("Retry-After", std::to_string(charge.limit.window.count()));
        return answer;
    }
    return ErrorAnswer(429, "quota reached");
}

}  // namespace backend
