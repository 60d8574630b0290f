// The service's side of the analytics providers' delivery.
#include <nlohmann/json.hpp>

#include "backend/ingest.hpp"
#include "backend/limited_json.hpp"
#include "backend/quota.hpp"
#include "backend/request_fields.hpp"
#include "backend/service.hpp"

namespace backend {

Answer Service::Ingest(const Request& request, JournalEntry& journal) {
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
    const auto& batch = std::get<IngestBatch>(read);
    // The session and the device are the client's word; their keys are apart from the
    // analytics endpoint's, so a batch cannot spend a session the service opened.
    if (auto refused = ChargeQuotas(
            storage_, {{"ingest session:" + batch.session, request.body.size(), settings_.ingestQuotas.perSession},
                       {"ingest device:" + batch.deviceDigest, request.body.size(), settings_.ingestQuotas.perDevice}}))
        return std::move(*refused);
    Answer answer;
    if (storage_.StoreBatch(batch))
        answer.body = nlohmann::ordered_json{{"status", "ok"}, {"stored", batch.events.size()}}.dump();
    else
        answer.body = nlohmann::ordered_json{{"status", "ok"}, {"stored", 0}, {"duplicate", true}}.dump();
    return answer;
}

}  // namespace backend
