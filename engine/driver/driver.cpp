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

// A TEXT argument may be written in double quotes, so it can start or end with spaces.
std::string Unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

// A day of game time is more than any script needs; beyond it a typo would run for hours.
constexpr double kLongestStep = 24 * 60 * 60;

}  // namespace

Driver::Driver(Application& application, std::ostream& out, std::ostream& errors)
    : application_(application), out_(out), errors_(errors) {
    // One row a step: usage, least and most arguments, and how many come before a text
    // that keeps its spaces.
    AddBuiltIn("frames", "frames N", 1, 1, std::nullopt, &Driver::Frames);
    AddBuiltIn("seconds", "seconds S", 1, 1, std::nullopt, &Driver::Seconds);
    AddBuiltIn("call", "call Type.Operation [argument]", 1, 2, 1, &Driver::Call);
    AddBuiltIn("key", "key NAME [FRAMES]", 1, 2, std::nullopt, &Driver::Key);
    AddBuiltIn("print", "print Type.Field", 1, 1, std::nullopt, &Driver::Print);
    AddBuiltIn("expect", "expect Type.Field VALUE", 2, 2, 1, &Driver::Expect);
    AddBuiltIn("expect-pref", "expect-pref KEY VALUE", 2, 2, 1, &Driver::ExpectPref);
    AddBuiltIn("scene", "scene", 0, 0, std::nullopt, &Driver::Scene);
    AddBuiltIn("expect-scene", "expect-scene NAME", 1, 1, std::nullopt, &Driver::ExpectScene);
    AddBuiltIn("prefs", "prefs", 0, 0, std::nullopt, &Driver::Prefs);
    AddBuiltIn("pref-int", "pref-int KEY V", 2, 2, std::nullopt, &Driver::PrefInt);
    AddBuiltIn("pref-float", "pref-float KEY V", 2, 2, std::nullopt, &Driver::PrefFloat);
    AddBuiltIn("pref-string", "pref-string KEY V", 1, 2, 1, &Driver::PrefString);
    AddBuiltIn("pref-delete", "pref-delete KEY", 1, 1, std::nullopt, &Driver::PrefDelete);
    AddBuiltIn("expect-log", "expect-log TEXT", 1, 1, 0, &Driver::ExpectLog);
    AddBuiltIn("expect-no-log", "expect-no-log TEXT", 1, 1, 0, &Driver::ExpectNoLog);
    AddBuiltIn("quit", "quit", 0, 0, std::nullopt, &Driver::Quit);
    logListener_ = Debug::AddListener([this](const LogLine& line) {
        const std::lock_guard lock(logMutex_);
        log_.push_back(std::string(LogLevelPrefix(line.level)) + line.text);
        if (log_.size() > kLogLinesKept) {
            log_.pop_front();
            ++logDropped_;
        }
    });
}

Driver::~Driver() { Debug::RemoveListener(logListener_); }

void Driver::AddBuiltIn(std::string name, std::string usage, std::size_t least, std::size_t most,
                        std::optional<std::size_t> textAfter, BuiltIn run) {
    const std::string step = name;
    steps_[std::move(name)] = {[this, step, usage, least, most, run](const Words& arguments, std::string& error) {
                                   if (arguments.size() < least || arguments.size() > most)
                                       return error = fmt::format("'{}' expects: {}", step, usage), false;
                                   return (this->*run)(arguments, error);
                               },
                               textAfter};
}

void Driver::AddStep(std::string name, Step step) { steps_[std::move(name)] = {std::move(step), std::nullopt}; }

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

int Driver::Run(std::istream& script, std::string_view scriptName) {
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& error) {
        out_.flush();
        errors_ << scriptName << ":" << number << ": " << error << std::endl;
        return 1;
    };
    while (!quit_ && std::getline(script, line)) {
        ++number;
        if (line.find('\0') != std::string::npos) return fail("not a text script (it holds a NUL byte)");
        std::string error;
        if (!RunLine(WithoutComment(line), error)) return fail(error);
        // A tool reading the output through a pipe sees each step's lines as the step ends,
        // not when the run does.
        out_.flush();
    }
    if (script.bad()) return fail("cannot read the script");
    out_.flush();
    return 0;
}

bool Driver::RunLine(std::string_view line, std::string& error) {
    auto words = SplitWords(line);
    if (words.empty()) return true;
    const auto kind = steps_.find(words[0]);
    if (kind == steps_.end()) return error = "unknown step '" + Shown(words[0]) + "'", false;
    if (const auto textAfter = kind->second.textAfter; textAfter && words.size() > *textAfter + 2) {
        words.resize(*textAfter + 1);
        words.push_back(Remainder(line, *textAfter + 1));
    }
    const Words arguments(words.begin() + 1, words.end());
    return kind->second.run(arguments, error);
}

bool Driver::Frames(const Words& a, std::string& error) {
    int frames = 0;
    if (!ParseNumber(a[0], frames) || frames < 0) return error = "frames: not a count: " + Shown(a[0]), false;
    if (frames > kLongestStep * application_.options().framesPerSecond)
        return error = fmt::format("frames: {} is more than a day of game time", frames), false;
    application_.StepFrames(frames);
    return true;
}

bool Driver::Seconds(const Words& a, std::string& error) {
    double seconds = 0;
    if (!ParseNumber(a[0], seconds) || !std::isfinite(seconds) || seconds < 0)
        return error = "seconds: not a duration: " + Shown(a[0]), false;
    if (seconds > kLongestStep) return error = "seconds: " + Shown(a[0]) + " is more than a day", false;
    application_.StepSeconds(seconds);
    return true;
}

bool Driver::Call(const Words& a, std::string& error) {
    std::string type, operation;
    if (!SplitMember(a[0], type, operation)) return error = "call: expected Type.Operation: " + Shown(a[0]), false;
    const std::optional<std::string> argument = a.size() == 2 ? std::optional<std::string>(a[1]) : std::nullopt;
    Inspector::CallResult result{};
    const auto errorsBefore = Debug::ErrorsOnThisThread();
    try {
        result = Inspector::Call(type, operation, argument);
    } catch (const std::exception& thrown) {
        // Fails the step instead of ending the process, so the quit path still saves the store.
        Debug::LogException(thrown);
        return error = a[0] + " failed: " + thrown.what(), false;
    } catch (...) {
        Debug::LogException("unknown exception in " + a[0]);
        return error = a[0] + " failed: unknown exception", false;
    }
    switch (result) {
        case Inspector::CallResult::Ok:
            if (strict_ && Debug::ErrorsOnThisThread() != errorsBefore) return error = a[0] + " logged an error", false;
            return true;
        case Inspector::CallResult::UnknownType:
            return error = "no live component of type " + Shown(type), false;
        case Inspector::CallResult::UnknownOperation:
            return error = "unknown operation " + Shown(a[0]), false;
        case Inspector::CallResult::MissingArgument:
            return error = a[0] + " needs an argument", false;
        case Inspector::CallResult::BadArgument:
            return error = a[0] + " needs an integer argument, not " + Shown(*argument), false;
        case Inspector::CallResult::UnexpectedArgument:
            return error = a[0] + " takes no argument", false;
    }
    return true;
}

bool Driver::Key(const Words& a, std::string& error) {
    const KeyCode key = KeyCodeFromName(a[0]);
    if (key == KeyCode::None) return error = "unknown key " + Shown(a[0]), false;
    if (a.size() == 1) {
        Input::QueueKeyPress(key);
        return true;
    }
    int frames = 0;
    if (!ParseNumber(a[1], frames) || frames < 1) return error = "key: not a count of frames: " + Shown(a[1]), false;
    if (frames > kLongestStep * application_.options().framesPerSecond)
        return error = fmt::format("key: {} frames is more than a day of game time", frames), false;
    // Held: down in the first of the frames run here, up in the frame after them.
    Input::QueueKeyDown(key);
    application_.StepFrames(frames);
    Input::QueueKeyUp(key);
    return true;
}

bool Driver::Print(const Words& a, std::string& error) {
    const auto value = ReadField("print", a[0], error);
    if (!value) return false;
    out_ << a[0] << " = " << *value << "\n";
    return true;
}

bool Driver::Expect(const Words& a, std::string& error) {
    const auto value = ReadField("expect", a[0], error);
    if (!value) return false;
    if (*value != a[1])
        return error = "expected " + Shown(a[0]) + " = " + Shown(a[1]) + " but it is " + Shown(*value), false;
    return true;
}

bool Driver::ExpectPref(const Words& a, std::string& error) {
    const auto* store = PlayerPrefs::Store();
    const auto entries = store ? store->Entries() : std::vector<std::pair<std::string, PreferenceValue>>{};
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const auto& stored) { return stored.first == a[0]; });
    if (entry == entries.end())
        return error = "expected pref " + Shown(a[0]) + " = " + Shown(a[1]) + " but there is no such key", false;
    if (!ValueMatches(entry->second, a[1]))
        return error = "expected pref " + Shown(a[0]) + " = " + Shown(a[1]) + " but it is " +
                       Shown(ValueJson(entry->second)),
               false;
    return true;
}

bool Driver::Scene(const Words&, std::string&) {
    out_ << "scene = " << SceneManager::ActiveSceneName() << "\n";
    return true;
}

bool Driver::ExpectScene(const Words& a, std::string& error) {
    if (SceneManager::ActiveSceneName() != a[0])
        return error = "expected scene " + Shown(a[0]) + " but " + SceneManager::ActiveSceneName() + " is active",
               false;
    return true;
}

bool Driver::Prefs(const Words&, std::string&) {
    out_ << PreferencesAsJson() << "\n";
    return true;
}

bool Driver::PrefInt(const Words& a, std::string& error) {
    std::int32_t value = 0;
    if (!ParseNumber(a[1], value)) return error = "pref-int: not a 32-bit integer: " + Shown(a[1]), false;
    PlayerPrefs::SetInt(a[0], value);
    return true;
}

bool Driver::PrefFloat(const Words& a, std::string& error) {
    float value = 0;
    if (!ParseNumber(a[1], value)) return error = "pref-float: not a number: " + Shown(a[1]), false;
    PlayerPrefs::SetFloat(a[0], value);
    return true;
}

bool Driver::PrefString(const Words& a, std::string&) {
    PlayerPrefs::SetString(a[0], a.size() == 2 ? a[1] : "");
    return true;
}

bool Driver::PrefDelete(const Words& a, std::string&) {
    PlayerPrefs::DeleteKey(a[0]);
    return true;
}

std::vector<std::string> Driver::LogSince(std::size_t& mark) {
    const std::lock_guard lock(logMutex_);
    const std::size_t end = logDropped_ + log_.size();
    const std::size_t from = std::max(mark, logDropped_);
    std::vector<std::string> lines(log_.begin() + static_cast<std::ptrdiff_t>(from - logDropped_), log_.end());
    mark = end;
    // What both marks have passed is never read again.
    const std::size_t keepFrom = std::max(std::min(expectLogMark_, expectNoLogMark_), logDropped_);
    log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(keepFrom - logDropped_));
    logDropped_ = keepFrom;
    return lines;
}

bool Driver::ExpectLog(const Words& a, std::string& error) {
    const std::string text = Unquoted(a[0]);
    const char* since = expectLogSeen_ ? "since the previous expect-log" : "since the run started";
    expectLogSeen_ = true;
    for (const auto& line : LogSince(expectLogMark_))
        if (line.find(text) != std::string::npos) return true;
    return error = fmt::format("no log line {} holds \"{}\"", since, Shown(text)), false;
}

bool Driver::ExpectNoLog(const Words& a, std::string& error) {
    const std::string text = Unquoted(a[0]);
    for (const auto& line : LogSince(expectNoLogMark_))
        if (line.find(text) != std::string::npos)
            return error = fmt::format("a log line holds \"{}\": {}", Shown(text), Shown(line)), false;
    return true;
}

bool Driver::Quit(const Words&, std::string&) {
    Application::Quit();
    quit_ = true;
    return true;
}

}  // namespace engine
