/*
 * Holds a table of text values and converts them on each read. Loading splits the input into lines
 * and fields and copies the chosen ones into the map. Typed getters look the text up through one
 * finder and hand it to the invariant parsers; typed setters format the value and store it through
 * one writer. An entry has no recorded type, so a value written by one setter can be read by
 * another getter if its text parses.
 */
#include "sdk/utils/kv_data.hpp"

#include <vector>

#include "engine/core/log.hpp"
#include "sdk/utils/invariant_text.hpp"
#include "sdk/utils/json_text.hpp"

namespace Tarvo::Core::DataManagement {
namespace Text = Utils::InvariantText;

namespace {

// The pieces are views into text and must not outlive it. Empty pieces are kept, so "a,,b" gives
// three and empty text gives one, which keeps field positions fixed.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::optional<KVData> KVData::GetNewFromCSV(std::string_view csvData) {
    KVData result;
    for (const auto line : Split(csvData, '\n')) {
        const auto fields = Split(line, ',');
        // Requiring a fourth field also means that the carriage return of a "\r\n" line end falls
        // in a later field, not in the value.
        if (fields.size() < 4) continue;
        // The row "coins,x,250,y" stores "250" under "coins". emplace leaves an existing entry
        // alone and reports it through added, which is how a repeated key is noticed.
        const auto [at, added] = result.data.emplace(std::string(fields[0]), std::string(fields[2]));
        if (!added) {
            engine::Debug::LogError("KVData >> The key \"" + at->first + "\" occurs more than once in the CSV data");
            return std::nullopt;
        }
    }
    return result;
}

// Null means an absent key, which differs from a present key with empty text. The pointer stays
// valid until its entry is removed, as by Clear.
const std::string* KVData::Find(std::string_view key) const {
    // The map's std::less<> comparator lets a string_view be looked up without building a string.
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

bool KVData::HasKey(std::string_view key) const { return Find(key) != nullptr; }

bool KVData::GetBool(std::string_view key, bool defValue) const {
    const auto* text = Find(key);
    return text ? Text::ParseBool(*text).value_or(defValue) : defValue;
}

std::int32_t KVData::GetInt(std::string_view key, std::int32_t defValue) const {
    const auto* text = Find(key);
    // The default covers both an absent key and text of the wrong form: "12.5" gives defValue here
    // but 12.5 through GetFloat.
    return text ? Text::ParseInt32(*text).value_or(defValue) : defValue;
}

std::int64_t KVData::GetLong(std::string_view key, std::int64_t defValue) const {
    const auto* text = Find(key);
    return text ? Text::ParseInt64(*text).value_or(defValue) : defValue;
}

float KVData::GetFloat(std::string_view key, float defValue) const {
    const auto* text = Find(key);
    return text ? Text::ParseFloat(*text).value_or(defValue) : defValue;
}

double KVData::GetDouble(std::string_view key, double defValue) const {
    const auto* text = Find(key);
    return text ? Text::ParseDouble(*text).value_or(defValue) : defValue;
}

std::string KVData::GetString(std::string_view key, std::string_view defValue) const {
    const auto* text = Find(key);
    return text ? *text : std::string(defValue);
}

std::optional<nlohmann::json> KVData::GetJsonNode(std::string_view key, std::string_view defValue) const {
    // Stored text that is not JSON gives none; unlike in the numeric getters, defValue does not
    // step in for it.
    return Utils::ParseJsonText(GetString(key, defValue), key);
}

// Looks the key up first because emplace alone would keep the old value of an existing key.
void KVData::SetData(std::string_view key, std::string value) {
    if (auto it = data.find(key); it != data.end())
        it->second = std::move(value);
    else
        data.emplace(std::string(key), std::move(value));
}

void KVData::SetBool(std::string_view key, bool value) { SetData(key, Text::FormatBool(value)); }
void KVData::SetInt(std::string_view key, std::int32_t value) { SetData(key, std::to_string(value)); }
void KVData::SetLong(std::string_view key, std::int64_t value) { SetData(key, std::to_string(value)); }
void KVData::SetFloat(std::string_view key, float value) { SetData(key, Text::FormatFloat(value)); }
void KVData::SetDouble(std::string_view key, double value) { SetData(key, Text::FormatDouble(value)); }
void KVData::SetString(std::string_view key, std::string_view value) { SetData(key, std::string(value)); }
// The text is not checked here; malformed JSON shows up only when GetJsonNode reads it.
void KVData::SetJsonNode(std::string_view key, std::string_view value) { SetData(key, std::string(value)); }
void KVData::Clear() { data.clear(); }

}  // namespace Tarvo::Core::DataManagement
