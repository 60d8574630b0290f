/*
 * Plays a text script against the application, one step per line, and stops at the first step that
 * fails. Run reads a line, cuts its comment, splits it into words and joins the words of a spaced
 * value again; RunLine then checks the arguments, acts, and reports failure by returning false
 * with `error` set, which Run prints with the script name and line number. Built-in steps are
 * tried before those given to AddStep, so an added step cannot replace a built-in one. Stored
 * preferences are read back through the same helpers that print and compare their typed values.
 */
#include "engine/driver/driver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>

#include "engine/core/application.hpp"
#include "engine/core/input.hpp"
#include "engine/core/inspector.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/prefs/preference_store.hpp"

namespace engine {
namespace {

// Stream extraction treats a run of whitespace as one separator and drops it at both ends. The
// '\r' of a CRLF script therefore never becomes part of a word, and a blank line gives an empty
// list.
std::vector<std::string> SplitWords(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// Succeeds only when the whole text is one number in range: "12x", "+5" and "" all fail, whatever
// the locale. A failed call may still have changed `value` ("12x" leaves 12 in it), so callers
// must not use it then.
template <class Number>
bool ParseNumber(const std::string& text, Number& value) {
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && ptr == end;
}

// "Type.Member" split at the first dot.
bool SplitMember(const std::string& text, std::string& type, std::string& member) {
    const auto dot = text.find('.');
    // Neither half may be empty, so "Type", ".Field" and "Type." are refused. With "A.b.c" the
    // type is "A" and the member "b.c".
    if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return false;
    type = text.substr(0, dot);
    member = text.substr(dot + 1);
    return true;
}

// Bytes from a script or the store in a message: at most 60, unprintable ones as \xNN, so
// a bad token of megabytes or of raw binary does not end up in the log whole.
std::string Shown(std::string_view text) {
    constexpr std::size_t kLongest = 60;
    std::string shown;
    // The limit counts input bytes, not printed characters: 60 unprintable bytes come out as 240
    // characters, since each takes four.
    for (std::size_t i = 0; i < text.size() && i < kLongest; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7f)
            shown += static_cast<char>(byte);
        else
            shown += fmt::format("\\x{:02X}", byte);
    }
    if (text.size() > kLongest) shown += fmt::format("... ({} bytes)", text.size());
    return shown;
}

// Strings are bytes: invalid UTF-8 prints as U+FFFD instead of stopping the writer.
std::string JsonString(std::string_view text) {
    // The -1 keeps the text on one line and the false leaves non-ASCII characters unescaped. With
    // the library's default strict handler, invalid UTF-8 would throw here.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A script line without its comment: '#' starts one at the start of the line or after
// whitespace, so a value may hold '#'.
std::string_view WithoutComment(std::string_view line) {
    // "call A.B x#1 # note" becomes "call A.B x#1 ": the first '#' follows a letter and stays, the
    // second follows a space and cuts the line.
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

// JSON has no NaN or infinities: they print as the strings JavaScript gives them.
std::string FloatJson(float value) {
    if (std::isnan(value)) return "\"NaN\"";
    if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    // The shortest text that reads back as the same float. A whole number such as 5 prints as "5"
    // and gets ".0" so that it still looks like a float; "1e+20" already shows it by its 'e' and
    // is left alone.
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// The rest of the line after the first `count` words, so string arguments may hold spaces.
std::string Remainder(std::string_view line, std::size_t count) {
    // Each pass skips blanks and then one word, leaving `at` just behind it. For "call A.B  x  y"
    // and a count of 2 it stops at 8, the next search moves to 10, and the result is "x  y" with
    // its inner spaces intact. A line that ends within the counted words gives an empty string.
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string_view::npos) return {};
    }
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return {};
    // Trailing blanks are not part of the value, nor is the '\r' that getline leaves on a CRLF
    // line.
    auto end = line.find_last_not_of(" \t\r");
    return std::string(line.substr(at, end - at + 1));
}

// A stored value tagged by its type: {"int":5}, {"float":1.5}, {"string":"x"}.
std::string ValueJson(const PreferenceValue& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return fmt::format("{{\"int\":{}}}", *i);
    if (const auto* f = std::get_if<float>(&value)) return "{\"float\":" + FloatJson(*f) + "}";
    return "{\"string\":" + JsonString(std::get<std::string>(value)) + "}";
}

// Whether a stored value is what a script wrote: an integer or a number compared as one
// (NaN matches NaN), a string byte for byte.
bool ValueMatches(const PreferenceValue& value, const std::string& text) {
    // The stored type decides how the text is read. A stored int 5 matches "5" but not "5.0",
    // which does not parse as an integer.
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        std::int32_t expected = 0;
        return ParseNumber(text, expected) && expected == *i;
    }
    if (const auto* f = std::get_if<float>(&value)) {
        float expected = 0;
        // The text is parsed straight to float, so "0.1" matches a stored 0.1f and "1.50" matches
        // 1.5.
        if (!ParseNumber(text, expected)) return false;
        return expected == *f || (std::isnan(expected) && std::isnan(*f));
    }
    return std::get<std::string>(value) == text;
}

// The printed value of "Type.Field"; none with `error` set when nothing publishes it.
std::optional<std::string> ReadField(std::string_view step, const std::string& member, std::string& error) {
    std::string type, field;
    // The comma expression sets `error` and then yields the empty result; the steps in RunLine use
    // the same form with false.
    if (!SplitMember(member, type, field))
        return error = std::string(step) + ": expected Type.Field: " + Shown(member), std::nullopt;
    auto value = Inspector::Read(type, field);
    if (!value)
        error =
            Inspector::HasType(type) ? "unknown field " + Shown(member) : "no live component of type " + Shown(type);
    return value;
}

}  // namespace

// The application and both streams are held by reference and must outlive the driver.
Driver::Driver(Application& application, std::ostream& out, std::ostream& errors)
    : application_(application), out_(out), errors_(errors) {}

// Adding a name a second time replaces the earlier step.
void Driver::AddStep(std::string name, Step step) { steps_[std::move(name)] = std::move(step); }

// An absent store prints as "{}", the same as an empty one. An int 3 under "level" gives
// {"level":{"int":3}}.
std::string Driver::PreferencesAsJson() {
    std::string json = "{";
    auto* store = PlayerPrefs::Store();
    bool first = true;
    if (store) {
        for (const auto& [key, value] : store->Entries()) {
            if (!first) json += ",";
            first = false;
            json += JsonString(key) + ":" + ValueJson(value);
        }
    }
    return json + "}";
}

// `quit_` is a member and is not reset here, so after a script has quit, another Run on the same
// driver reads nothing and returns 0.
int Driver::Run(std::istream& script, std::string_view scriptName) {
    std::string line;
    int number = 0;
    // Flushes the normal output first, so what earlier steps printed is written out before the
    // error message. Returns 1 so that a caller can end the run with `return fail(...)`.
    auto fail = [&](const std::string& error) {
        out_.flush();
        errors_ << scriptName << ":" << number << ": " << error << std::endl;
        return 1;
    };
    while (!quit_ && std::getline(script, line)) {
        // Counted before any check, so the first line is 1 and blank or comment lines count too,
        // which keeps the number in step with a text editor.
        ++number;
        // Checked before the comment is cut, so a NUL inside a comment is refused as well.
        if (line.find('\0') != std::string::npos) return fail("not a text script (it holds a NUL byte)");
        // The returned view is a prefix of `line`, so its length is exactly where to cut.
        line.resize(WithoutComment(line).size());
        auto words = SplitWords(line);
        // RunLine reads words[0] unconditionally, so an empty list must not get past this point.
        if (words.empty()) continue;
        // String arguments keep their spaces.
        if (words[0] == "call" && words.size() > 3) words.resize(2), words.push_back(Remainder(line, 2));
        // With more than one word of value, the separate words give way to the raw rest of the
        // line: "expect Label.Text a  b" becomes three words, the last being "a  b" with both
        // spaces. A single value word needs no joining. Steps not named here, added ones included,
        // receive their words split.
        if ((words[0] == "pref-string" || words[0] == "expect" || words[0] == "expect-pref") && words.size() > 3)
            words.resize(2), words.push_back(Remainder(line, 2));
        std::string error;
        if (!RunLine(words, error)) return fail(error);
    }
    // getline stops both at the end of the script and on a read error; only the latter sets bad(),
    // and without this test a half-read script would count as passed.
    if (script.bad()) return fail("cannot read the script");
    out_.flush();
    return 0;
}

// Needs at least one word, the step's name. Each branch returns, so a line runs at most one step.
bool Driver::RunLine(const std::vector<std::string>& words, std::string& error) {
    const std::string& step = words[0];
    const std::size_t arguments = words.size() - 1;
    // Checks for an exact argument count; steps with an optional argument test their range
    // themselves.
    auto expect = [&](std::size_t count, const char* usage) {
        if (arguments == count) return true;
        error = fmt::format("'{}' expects: {}", step, usage);
        return false;
    };

    // A day of game time is more than any script needs; beyond it a typo would run for hours.
    constexpr double kLongestStep = 24 * 60 * 60;
    if (step == "frames") {
        int frames = 0;
        if (!expect(1, "frames N")) return false;
        if (!ParseNumber(words[1], frames) || frames < 0)
            return error = "frames: not a count: " + Shown(words[1]), false;
        // The limit is worked out in double, so the product cannot overflow an int. At 60 frames
        // per second it is 86400 * 60 = 5184000 frames.
        if (frames > kLongestStep * application_.options().framesPerSecond)
            return error = fmt::format("frames: {} is more than a day of game time", frames), false;
        application_.StepFrames(frames);
        return true;
    }
    if (step == "seconds") {
        double seconds = 0;
        if (!expect(1, "seconds S")) return false;
        // from_chars accepts "inf" and "nan". A NaN would pass both range comparisons, since each
        // is false for it, so it has to be refused by isfinite.
        if (!ParseNumber(words[1], seconds) || !std::isfinite(seconds) || seconds < 0)
            return error = "seconds: not a duration: " + Shown(words[1]), false;
        if (seconds > kLongestStep) return error = "seconds: " + Shown(words[1]) + " is more than a day", false;
        application_.StepSeconds(seconds);
        return true;
    }
    if (step == "call") {
        if (arguments < 1 || arguments > 2) return error = "'call' expects: call Type.Operation [argument]", false;
        std::string type, operation;
        if (!SplitMember(words[1], type, operation))
            return error = "call: expected Type.Operation: " + Shown(words[1]), false;
        // No argument and an argument are told apart by nullopt, which lets the call report a
        // missing or an unexpected one.
        const std::optional<std::string> argument =
            arguments == 2 ? std::optional<std::string>(words[2]) : std::nullopt;
        Inspector::CallResult result{};
        // Read before the call because only the difference matters: errors logged by earlier steps
        // must not fail this one. The count covers this thread alone.
        const auto errorsBefore = Debug::ErrorsOnThisThread();
        try {
            result = Inspector::Call(type, operation, argument);
        } catch (const std::exception& thrown) {
            // Fails the step instead of ending the process, so the quit path still saves the store.
            Debug::LogException(thrown);
            return error = words[1] + " failed: " + thrown.what(), false;
        } catch (...) {
            Debug::LogException("unknown exception in " + words[1]);
            return error = words[1] + " failed: unknown exception", false;
        }
        switch (result) {
            case Inspector::CallResult::Ok:
                // An operation that refuses (an unknown scene, a locked level) logs an error
                // and does nothing: the step did not do what the script asked.
                if (Debug::ErrorsOnThisThread() != errorsBefore) return error = words[1] + " logged an error", false;
                return true;
            case Inspector::CallResult::UnknownType:
                return error = "no live component of type " + Shown(type), false;
            case Inspector::CallResult::UnknownOperation:
                return error = "unknown operation " + Shown(words[1]), false;
            case Inspector::CallResult::MissingArgument:
                return error = words[1] + " needs an argument", false;
            case Inspector::CallResult::BadArgument:
                return error = words[1] + " needs an integer argument, not " + Shown(*argument), false;
            case Inspector::CallResult::UnexpectedArgument:
                return error = words[1] + " takes no argument", false;
        }
        // Each case above returns, so only a result without a case gets here.
        return true;
    }
    if (step == "key") {
        if (arguments < 1 || arguments > 2) return error = "'key' expects: key NAME [FRAMES]", false;
        const KeyCode key = KeyCodeFromName(words[1]);
        if (key == KeyCode::None) return error = "unknown key " + Shown(words[1]), false;
        // Without a count the press is only queued and this step runs no frames; a later step has
        // to let time pass.
        if (arguments == 1) {
            Input::QueueKeyPress(key);
            return true;
        }
        int frames = 0;
        // At least one frame is required: with zero, the down and up events would be queued with
        // no frame run between them.
        if (!ParseNumber(words[2], frames) || frames < 1)
            return error = "key: not a count of frames: " + Shown(words[2]), false;
        if (frames > kLongestStep * application_.options().framesPerSecond)
            return error = fmt::format("key: {} frames is more than a day of game time", frames), false;
        // Held: down in the first of the frames run here, up in the frame after them.
        Input::QueueKeyDown(key);
        application_.StepFrames(frames);
        Input::QueueKeyUp(key);
        return true;
    }
    if (step == "print") {
        if (!expect(1, "print Type.Field")) return false;
        const auto value = ReadField(step, words[1], error);
        if (!value) return false;
        out_ << words[1] << " = " << *value << "\n";
        return true;
    }
    if (step == "expect") {
        if (!expect(2, "expect Type.Field VALUE")) return false;
        const auto value = ReadField(step, words[1], error);
        if (!value) return false;
        // Compares the printed text exactly, unlike expect-pref: "5" does not match a field that
        // prints as "5.0".
        if (*value != words[2])
            return error = "expected " + Shown(words[1]) + " = " + Shown(words[2]) + " but it is " + Shown(*value),
                   false;
        return true;
    }
    if (step == "expect-pref") {
        if (!expect(2, "expect-pref KEY VALUE")) return false;
        const auto* store = PlayerPrefs::Store();
        // With no store the list is empty, so the step fails below as a missing key.
        const auto entries = store ? store->Entries() : std::vector<std::pair<std::string, PreferenceValue>>{};
        const auto entry =
            std::find_if(entries.begin(), entries.end(), [&](const auto& stored) { return stored.first == words[1]; });
        if (entry == entries.end())
            return error = "expected pref " + Shown(words[1]) + " = " + Shown(words[2]) + " but there is no such key",
                   false;
        if (!ValueMatches(entry->second, words[2]))
            return error = "expected pref " + Shown(words[1]) + " = " + Shown(words[2]) + " but it is " +
                           Shown(ValueJson(entry->second)),
                   false;
        return true;
    }
    if (step == "scene") {
        if (!expect(0, "scene")) return false;
        out_ << "scene = " << SceneManager::ActiveSceneName() << "\n";
        return true;
    }
    if (step == "expect-scene") {
        if (!expect(1, "expect-scene NAME")) return false;
        if (SceneManager::ActiveSceneName() != words[1])
            return error =
                       "expected scene " + Shown(words[1]) + " but " + SceneManager::ActiveSceneName() + " is active",
                   false;
        return true;
    }
    if (step == "prefs") {
        if (!expect(0, "prefs")) return false;
        out_ << PreferencesAsJson() << "\n";
        return true;
    }
    if (step == "pref-int") {
        std::int32_t value = 0;
        if (!expect(2, "pref-int KEY V")) return false;
        // Parsed before anything is set, so a bad value leaves the preference as it was.
        if (!ParseNumber(words[2], value)) return error = "pref-int: not a 32-bit integer: " + Shown(words[2]), false;
        PlayerPrefs::SetInt(words[1], value);
        return true;
    }
    if (step == "pref-float") {
        float value = 0;
        if (!expect(2, "pref-float KEY V")) return false;
        // "nan" and "inf" parse as floats and are accepted here, which is why the comparison and
        // the JSON output handle them.
        if (!ParseNumber(words[2], value)) return error = "pref-float: not a number: " + Shown(words[2]), false;
        PlayerPrefs::SetFloat(words[1], value);
        return true;
    }
    if (step == "pref-string") {
        if (arguments < 1 || arguments > 2) return error = "'pref-string' expects: pref-string KEY V", false;
        // A key alone stores an empty string, the only way to write one, since the script has no
        // quoting.
        PlayerPrefs::SetString(words[1], arguments == 2 ? words[2] : "");
        return true;
    }
    if (step == "pref-delete") {
        if (!expect(1, "pref-delete KEY")) return false;
        PlayerPrefs::DeleteKey(words[1]);
        return true;
    }
    if (step == "quit") {
        if (!expect(0, "quit")) return false;
        Application::Quit();
        // Run tests this before reading the next line, so the steps after `quit` are not run and
        // the script still counts as passed.
        quit_ = true;
        return true;
    }
    // Reached only when no built-in name matched. The step gets its words without its own name,
    // and its result and `error` pass through unchanged.
    if (const auto custom = steps_.find(step); custom != steps_.end()) {
        std::vector<std::string> rest(words.begin() + 1, words.end());
        return custom->second(rest, error);
    }
    error = "unknown step '" + Shown(step) + "'";
    return false;
}

}  // namespace engine
