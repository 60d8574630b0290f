#include "backend/console/config_documents.hpp"

#include <climits>
#include <cmath>

#include "backend/limited_json.hpp"

namespace backend::console {
namespace {

using nlohmann::json;

constexpr const char* kPlacements[] = {"default", "start", "middle", "rewarded"};

// An entry as the ad manager reads it: an object whose members, where present, are texts (a
// known ad type) and a 32-bit whole "cacheLimit"; an absent member takes the game's default.
std::optional<std::string> EntryProblem(const json& entry, const std::string& where) {
    if (entry.is_null()) return std::nullopt;
    if (!entry.is_object()) return where + " is not an entry (an object with \"network\", \"type\", ...)";
    const auto present = [&](const char* member) {
        const auto found = entry.find(member);
        return found == entry.end() || found->is_null() ? nullptr : &*found;
    };
    for (const char* member : {"network", "type", "placement", "placementId"}) {
        const auto* value = present(member);
        if (value && (!value->is_string() || value->get_ref<const std::string&>().empty()))
            return where + ": \"" + member + "\" is not a text, or is empty";
    }
    if (const auto* type = present("type")) {
        const auto& name = type->get_ref<const std::string&>();
        if (name != "interstitial" && name != "rewarded")
            return where + ": \"type\" is \"" + name + "\", expected \"interstitial\" or \"rewarded\"";
    }
    if (const auto* limit = present("cacheLimit")) {
        const double value = limit->is_number() ? limit->get<double>() : 0.5;
        if (std::trunc(value) != value || value < INT_MIN || value > INT_MAX)
            return where + ": \"cacheLimit\" is not a whole number of 32 bits";
    }
    return std::nullopt;
}

std::optional<std::string> AdvertisingProblem(const json& document) {
    for (const char* placement : kPlacements) {
        const auto found = document.find(placement);
        if (found == document.end() || found->is_null()) continue;
        const std::string name = std::string("\"") + placement + "\"";
        if (found->is_array()) {
            for (std::size_t i = 0; i < found->size(); ++i)
                if (auto problem = EntryProblem((*found)[i], name + "[" + std::to_string(i) + "]")) return problem;
        } else if (found->is_object()) {
            for (const auto& [key, entry] : found->items())
                if (auto problem = EntryProblem(entry, name + "." + key)) return problem;
        } else {
            return name + " is neither a list of entries nor an object of entries";
        }
    }
    return std::nullopt;
}

json Parsed(const std::string& text) {
    auto parsed = ParseLimitedJson(text);
    return parsed.document && parsed.document->is_object() ? std::move(*parsed.document) : json::object();
}

json NextVersion(const json& previous) {
    if (previous.is_number_integer() && previous.get<std::int64_t>() < INT64_MAX)
        return previous.get<std::int64_t>() + 1;
    if (previous.is_number_unsigned() && previous.get<std::uint64_t>() < UINT64_MAX)
        return previous.get<std::uint64_t>() + 1;
    if (previous.is_string()) {
        try {
            std::size_t used = 0;
            const auto& text = previous.get_ref<const std::string&>();
            const long long number = std::stoll(text, &used);
            if (used == text.size() && number < LLONG_MAX) return std::to_string(number + 1);
        } catch (const std::exception&) {
        }
    }
    return previous == json(1) ? json(2) : json(1);
}

}  // namespace

std::optional<std::string> DocumentProblem(ConfigKind kind, const std::string& text) {
    const auto parsed = ParseLimitedJson(text);
    if (!parsed.document) return "not valid JSON: " + parsed.problem;
    if (!parsed.document->is_object()) return "not a JSON object";
    if (kind == ConfigKind::Advertising) return AdvertisingProblem(*parsed.document);
    return std::nullopt;
}

std::string WithVersionBumped(const std::string& builtIn, const std::optional<std::string>& stored,
                              const std::string& submitted) {
    json before = Parsed(builtIn);
    if (stored) before.merge_patch(Parsed(*stored));
    json document = Parsed(submitted);
    json after = Parsed(builtIn);
    after.merge_patch(document);

    const json previousVersion = before.value("version", json());
    const bool editorSetVersion = document.contains("version") && document["version"] != previousVersion;
    before.erase("version");
    json body = after;
    body.erase("version");
    if (body != before && !editorSetVersion) document["version"] = NextVersion(previousVersion);
    return document.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace backend::console
