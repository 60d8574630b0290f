// Text forms of booleans and numbers shared by the key-value sources: what a setter writes,
// the matching reader reads back. The culture is the invariant one ('.' decimal point,
// ',' thousands separator), the same for writing and reading.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tarvo::Core::Utils::InvariantText {

// "True" or "False" in any letter case, surrounding white space allowed.
std::optional<bool> ParseBool(std::string_view text);
// Decimal integers with an optional leading sign and surrounding white space; none when
// malformed or out of range.
std::optional<std::int32_t> ParseInt32(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
// Decimal or exponent form, thousands separators in the integer part, "Infinity" and "NaN";
// none when malformed or beyond the type's range.
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);

std::string FormatBool(bool value);
// Shortest text that reads back to the same value.
std::string FormatFloat(float value);
std::string FormatDouble(double value);

}  // namespace Tarvo::Core::Utils::InvariantText
