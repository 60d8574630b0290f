#include "backend/ingest.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "backend/device_digest.hpp"
#include "backend/request_fields.hpp"

namespace backend {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxValueBytes = 1024;
constexpr std::size_t kMaxParams = 64;
constexpr std::size_t kMaxIdentifierBytes = 256;

struct Refusal {
    std::string reason;
};

bool IsLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool HasControlCharacters(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

const json& Member(const json& object, const char* name, const std::string& where) {
    const auto it = object.find(name);
    if (it == object.end()) throw Refusal{where + name + " is missing"};
    return *it;
}

// A string member of 1 to `maxBytes` bytes without control characters (0 allows empty).
std::string Text(const json& object, const char* name, const std::string& where, std::size_t maxBytes,
                 std::size_t minBytes = 1) {
    const json& value = Member(object, name, where);
    if (!value.is_string()) throw Refusal{where + name + " must be a string"};
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() < minBytes) throw Refusal{where + name + " is empty"};
    if (text.size() > maxBytes) throw Refusal{where + name + " is longer than " + std::to_string(maxBytes) + " bytes"};
    if (HasControlCharacters(text)) throw Refusal{where + name + " holds control characters"};
    return text;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z" in UTC, written back with exactly three fraction digits
// so that stored times sort as text.
std::string UtcTime(const json& event, const std::string& where) {
    const std::string text = Text(event, "time", where, 40);
    int year, month, day, hour, minute, second, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6 ||
        consumed != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        throw Refusal{where + "time is not an ISO 8601 UTC time (2026-12-31T17:00:00.123Z)"};
    std::string fraction;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) fraction += text[at];
        if (fraction.empty() || fraction.size() > 9) throw Refusal{where + "time has a bad fraction of a second"};
    }
    if (at + 1 != text.size() || text[at] != 'Z') throw Refusal{where + "time must be in UTC, ending in Z"};
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        throw Refusal{where + "time is out of range"};
    fraction.resize(3, '0');
    return text.substr(0, 19) + "." + fraction + "Z";
}

std::string Params(const json& event, const std::string& where) {
    const auto it = event.find("params");
    if (it == event.end() || it->is_null()) return "{}";
    if (!it->is_object()) throw Refusal{where + "params must be an object of strings"};
    if (it->size() > kMaxParams)
        throw Refusal{where + "params has more than " + std::to_string(kMaxParams) + " entries"};
    for (const auto& [key, value] : it->items()) {
        if (key.empty() || key.size() > kMaxNameBytes || HasControlCharacters(key))
            throw Refusal{where + "params has a key that is empty, too long or holds control characters"};
        if (!value.is_string()) throw Refusal{where + "params." + key + " must be a string"};
        if (value.get_ref<const std::string&>().size() > kMaxValueBytes)
            throw Refusal{where + "params." + key + " is longer than " + std::to_string(kMaxValueBytes) + " bytes"};
    }
    return it->dump();
}

IngestEvent Event(const json& event, std::size_t index, std::set<std::int64_t>& seen) {
    const std::string where = "events[" + std::to_string(index) + "].";
    if (!event.is_object()) throw Refusal{"events[" + std::to_string(index) + "] must be an object"};
    IngestEvent read;
    const json& seq = Member(event, "seq", where);
    if (!seq.is_number_integer() || seq.get<std::int64_t>() < 1)
        throw Refusal{where + "seq must be a whole number from 1"};
    read.seq = seq.get<std::int64_t>();
    if (!seen.insert(read.seq).second) throw Refusal{where + "seq repeats an earlier event's"};
    read.time = UtcTime(event, where);
    read.name = Text(event, "name", where, kMaxNameBytes);
    read.params = Params(event, where);
    read.kind = Text(event, "kind", where, 8);
    if (read.kind != "event" && read.kind != "timed" && read.kind != "end")
        throw Refusal{where + "kind must be event, timed or end"};
    return read;
}

IngestBatch Batch(const json& document, std::string_view salt) {
    if (!document.is_object()) throw Refusal{"the batch must be a JSON object"};
    IngestBatch batch;
    batch.batchId = Text(document, "batch_id", "", 32);
    if (!IsLowerHex(batch.batchId, 32)) throw Refusal{"batch_id must be 32 lowercase hexadecimal digits"};
    batch.provider = Text(document, "provider", "", 16);
    if (batch.provider != "flurry" && batch.provider != "engine") throw Refusal{"provider must be flurry or engine"};
    // The key says which studio's build sent the batch; it is checked for presence only and
    // goes no further than this line.
    const auto key = document.find("api_key");
    if (key != document.end() && !key->is_string()) throw Refusal{"api_key must be a string"};
    if (batch.provider == "flurry" && (key == document.end() || key->get_ref<const std::string&>().empty()))
        throw Refusal{"a flurry batch needs its api_key"};
    if (key != document.end() && key->get_ref<const std::string&>().size() > kMaxIdentifierBytes)
        throw Refusal{"api_key is too long"};

    const json& app = Member(document, "app", "");
    if (!app.is_object()) throw Refusal{"app must be an object"};
    batch.package = Text(app, "package", "app.", kMaxNameBytes);
    if (!IsPackageIdentifier(batch.package)) throw Refusal{"app.package is not a package identifier"};
    batch.platform = Text(app, "platform", "app.", 32);
    if (!IsKnownPlatform(batch.platform)) throw Refusal{"app.platform is not a known store platform"};
    batch.appVersion = Text(app, "version", "app.", 64);

    batch.deviceDigest = DeviceDigest(salt, Text(document, "device_id", "", kMaxIdentifierBytes));
    batch.session = Text(document, "session", "", 128);

    const json& events = Member(document, "events", "");
    if (!events.is_array() || events.empty()) throw Refusal{"events must be a list of at least one event"};
    std::set<std::int64_t> seen;
    batch.events.reserve(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) batch.events.push_back(Event(events[i], i, seen));
    return batch;
}

}  // namespace

std::variant<IngestBatch, std::string> ReadIngestBatch(const json& document, std::string_view salt) {
    try {
        return Batch(document, salt);
    } catch (const Refusal& refusal) {
        return refusal.reason;
    }
}

}  // namespace backend
