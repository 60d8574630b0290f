// The service's side of the analytics providers' delivery.
#include <nlohmann/json.hpp>

#include "backend/ingest.hpp"
#include "backend/request_fields.hpp"
#include "backend/service.hpp"

namespace backend {

Answer Service::Ingest(const Request& request, JournalEntry& journal) {
    if (request.method != "POST") return Refuse(405, "method not allowed");
    if (MediaType(request.contentType) != "application/json") return Refuse(415, "expected application/json");
    if (request.body.size() > kIngestBodyBytes) return Refuse(413, "a batch is at most 1 MiB");
    const auto document = nlohmann::json::parse(request.body, nullptr, false);
    if (document.is_discarded()) return Refuse(400, "the batch is not JSON");
    if (document.is_object())
        for (const auto& [name, value] : document.items())
            if (name != "api_key") journal.fields.push_back(name);
    if (const auto device = document.find("device_id"); device != document.end() && device->is_string())
        journal.deviceId = Masked(device->get<std::string>());

    auto read = ReadIngestBatch(document, settings_.deviceSalt);
    if (const auto* problem = std::get_if<std::string>(&read)) return Refuse(400, *problem);
    const auto& batch = std::get<IngestBatch>(read);
    Answer answer;
    if (storage_.StoreBatch(batch))
        answer.body = nlohmann::ordered_json{{"status", "ok"}, {"stored", batch.events.size()}}.dump();
    else
        answer.body = nlohmann::ordered_json{{"status", "ok"}, {"stored", 0}, {"duplicate", true}}.dump();
    return answer;
}

}  // namespace backend
