/*
 * Converts text to booleans, integers and floating-point numbers and back without consulting the
 * process locale for digits, point or separator. The typed integer readers share one template,
 * while the float reader runs the double parser and then checks the narrower range. Parsing is all
 * or nothing: text left over after the value makes the result none, not a partial number. The
 * floating-point formatter spells infinities and NaN with the words the parser accepts, so those
 * survive a round trip too.
 */
#include "sdk/utils/invariant_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace Tarvo::Core::Utils::InvariantText {
namespace {

bool IsNumberSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The result is a view into the caller's buffer, so it lives no longer than that buffer. NUL
// counts as space only for booleans; in a number it makes the text malformed.
std::string_view Trim(std::string_view text, bool alsoNul) {
    auto space = [alsoNul](char c) { return IsNumberSpace(c) || (alsoNul && c == '\0'); };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char can hold for
               // non-ASCII bytes, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

template <class Integer>
std::optional<Integer> ParseInteger(std::string_view text) {
    text = Trim(text, false);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Refuses empty text, a lone sign, a doubled sign such as "+-5", and separators or points such
    // as "1,000" and "1.0".
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) return std::nullopt;
    // from_chars takes a minus but not a plus, so parse from the minus when there is one.
    const std::string_view number = text.front() == '-' ? text : digits;
    Integer value{};
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // A value too large for Integer ends here: "2147483648" gives none as a 32-bit integer but
    // parses as a 64-bit one.
    if (error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseFloating(std::string_view text, bool& outOfRange) {
    outOfRange = false;
    text = Trim(text, false);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (EqualsIgnoreCase(text, "Infinity") || text == "\u221E")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (EqualsIgnoreCase(text, "NaN")) return std::numeric_limits<double>::quiet_NaN();

    // Grammar: digits with group separators, an optional fraction, an optional exponent.
    std::string plain;
    // The text is rebuilt without plus sign and separators, since from_chars accepts neither:
    // "+1,234.5e+2" becomes "1234.5e+2" and reads as 123450.
    plain.reserve(text.size() + 1);
    if (negative) plain.push_back('-');
    std::size_t at = 0;
    int mantissaDigits = 0;
    bool seenDigit = false;
    // A comma is dropped wherever it follows a digit, without checking group sizes, so "1,2,3"
    // reads as 123. A leading comma stops the loop and leaves no digits.
    while (at < text.size() && (IsDigit(text[at]) || (text[at] == ',' && seenDigit))) {
        if (text[at] != ',') {
            plain.push_back(text[at]);
            seenDigit = true;
            ++mantissaDigits;
        }
        ++at;
    }
    if (at < text.size() && text[at] == '.') {
        plain.push_back('.');
        ++at;
        while (at < text.size() && IsDigit(text[at])) {
            plain.push_back(text[at++]);
            ++mantissaDigits;
        }
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and a bare sign do
    // not.
    if (mantissaDigits == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        plain.push_back('e');
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) plain.push_back(text[at++]);
        const std::size_t exponentStart = at;
        while (at < text.size() && IsDigit(text[at])) plain.push_back(text[at++]);
        if (at == exponentStart) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;

    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error == std::errc::result_out_of_range) {
        outOfRange = true;
        return std::nullopt;
    }
    if (error != std::errc{} || end != plain.data() + plain.size()) return std::nullopt;
    return value;
}

template <class Floating>
std::string FormatFloating(Floating value) {
    // Value keeps its own type down to fmt, whose default form is the shortest that round-trips
    // for that type: 0.1f gives "0.1", where widening to double first would give
    // "0.10000000149011612".
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    return fmt::format("{}", value);
}

}  // namespace

std::optional<bool> ParseBool(std::string_view text) {
    text = Trim(text, true);
    if (EqualsIgnoreCase(text, "True")) return true;
    if (EqualsIgnoreCase(text, "False")) return false;
    return std::nullopt;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }
std::optional<std::int64_t> ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

std::optional<double> ParseDouble(std::string_view text) {
    bool outOfRange = false;
    return ParseFloating(text, outOfRange);
}

std::optional<float> ParseFloat(std::string_view text) {
    bool outOfRange = false;
    const auto value = ParseFloating(text, outOfRange);
    if (!value) return std::nullopt;
    // Finite text beyond float's range is refused like an overflow, not turned into infinity.
    // The limit is where rounding to float would give infinity: the shortest text of the
    // largest float lies a little above it.
    const double overflowsFloat = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // "1e39" is refused here, while the word "Infinity" passes because it is not finite.
    // "3.4028235e38", slightly above the largest float, still rounds down to it.
    if (std::isfinite(*value) && std::fabs(*value) >= overflowsFloat) return std::nullopt;
    return static_cast<float>(*value);
}

std::string FormatBool(bool value) { return value ? "True" : "False"; }
std::string FormatFloat(float value) { return FormatFloating(value); }
std::string FormatDouble(double value) { return FormatFloating(value); }

}  // namespace Tarvo::Core::Utils::InvariantText
