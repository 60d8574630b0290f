// The service's side of the analytics providers' delivery.
#include <nlohmann/json.hpp>

#include "backend/batch_committer.hpp"
#include "backend/ingest.hpp"
#include "backend/limited_json.hpp"
#include "backend/quota.hpp"
#include "backend/request_fields.hpp"
#include "backend/service.hpp"

namespace backend {
namespace {

Answer StoredAnswer(const BatchCommitter::Result& result, const std::vector<QuotaCharge>& charges, std::size_t events) {
    if (const auto* failure = std::get_if<std::string>(&result)) return ErrorAnswer(500, "internal error: " + *failure);
    const auto& outcome = std::get<BatchOutcome>(result);
    Answer answer;
    switch (outcome.kind) {
        case BatchOutcome::Kind::Refused:
            return QuotaRefusal(charges, outcome.refusedKey);
        case BatchOutcome::Kind::Stored:
            answer.body = nlohmann::ordered_json{{"status", "ok"}, {"stored", events}}.dump();
            break;
        case BatchOutcome::Kind::Duplicate:
            answer.body = nlohmann::ordered_json{{"status", "ok"}, {"stored", 0}, {"duplicate", true}}.dump();
            break;
    }
    return answer;
}

}  // namespace

void Service::Ingest(const Request& request, JournalEntry journal, const Reply& reply) {
    std::variant<ChargedBatch, Answer> read;
    try {
        read = ReadBatch(request, journal);
    } catch (const std::exception& error) {
        read = ErrorAnswer(500, std::string("internal error: ") + error.what());
    }
    if (auto* refused = std::get_if<Answer>(&read)) return Finish(std::move(journal), reply, std::move(*refused));
    auto& charged = std::get<ChargedBatch>(read);
    const auto events = charged.batch.events.size();
    auto charges = charged.charges;
    batches_->Submit(std::move(charged), [this, journal = std::move(journal), reply, charges = std::move(charges),
                                          events](const BatchCommitter::Result& result) mutable {
        Finish(std::move(journal), reply, StoredAnswer(result, charges, events));
    });
}

std::variant<ChargedBatch, Answer> Service::ReadBatch(const Request& request, JournalEntry& journal) const {
    if (request.method != "POST") return MethodNotAllowed("POST");
    if (MediaType(request.contentType) != "application/json") return ErrorAnswer(415, "expected application/json");
    if (request.body.size() > kIngestBodyBytes) return ErrorAnswer(413, "a batch is at most 1 MiB");
    const auto parsed = ParseLimitedJson(request.body);
    if (!parsed.document) return ErrorAnswer(400, "the batch: " + parsed.problem);
    const auto& document = *parsed.document;
    if (document.is_object())
        for (const auto& [name, value] : document.items())
            if (name != "api_key") journal.fields.push_back(name);
    if (const auto device = document.find("device_id"); device != document.end() && device->is_string())
        journal.deviceId = Masked(device->get<std::string>());

    auto read = ReadIngestBatch(document, settings_.deviceSalt);
    if (const auto* problem = std::get_if<std::string>(&read)) return ErrorAnswer(400, *problem);
    auto& batch = std::get<IngestBatch>(read);
    // The session and the device are the client's word; their keys are apart from the
    // analytics endpoint's, so a batch cannot spend a session the service opened.
    std::vector<QuotaCharge> charges{
        {"ingest session:" + batch.session, request.body.size(), settings_.ingestQuotas.perSession},
        {"ingest device:" + batch.deviceDigest, request.body.size(), settings_.ingestQuotas.perDevice}};
    return ChargedBatch{std::move(batch), std::move(charges)};
}

}  // namespace backend
