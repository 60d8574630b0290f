// The driver: plays a script of steps against a running application, the way a QA tool
// drives a game. One step per line, '#' after whitespace starts a comment; see engine/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Application;

class Driver {
public:
    // A step's words after its name; returns false with `error` set when it cannot run.
    using Step = std::function<bool(const std::vector<std::string>& arguments, std::string& error)>;

    Driver(Application& application, std::ostream& out, std::ostream& errors);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Adds a step kind (for example `screenshot`, which needs a renderer); its words come
    // split at whitespace, and it checks their count itself.
    void AddStep(std::string name, Step step);
    // Strict: a `call` whose operation logs an error fails its step too. By default an
    // operation that refuses (an unknown scene, a locked level) logs why and the script goes on.
    void SetStrict(bool strict) { strict_ = strict; }
    // Runs every line; returns 0, or 1 after the first step that cannot run (the message
    // names `scriptName` and the line number). Stops early after `quit`.
    int Run(std::istream& script, std::string_view scriptName);

    // The whole preference store as one JSON object, keys sorted, values tagged by type.
    static std::string PreferencesAsJson();

private:
    using Words = std::vector<std::string>;
    using BuiltIn = bool (Driver::*)(const Words& arguments, std::string& error);
    struct StepKind {
        Step run;
        // Arguments past this many are one, the rest of the line with its spaces.
        std::optional<std::size_t> textAfter;
    };

    void AddBuiltIn(std::string name, std::string usage, std::size_t least, std::size_t most,
                    std::optional<std::size_t> textAfter, BuiltIn run);
    bool RunLine(std::string_view line, std::string& error);

    bool Frames(const Words& arguments, std::string& error);
    bool Seconds(const Words& arguments, std::string& error);
    bool Call(const Words& arguments, std::string& error);
    bool Key(const Words& arguments, std::string& error);
    bool Print(const Words& arguments, std::string& error);
    bool Expect(const Words& arguments, std::string& error);
    bool ExpectPref(const Words& arguments, std::string& error);
    bool Scene(const Words& arguments, std::string& error);
    bool ExpectScene(const Words& arguments, std::string& error);
    bool Prefs(const Words& arguments, std::string& error);
    bool PrefInt(const Words& arguments, std::string& error);
    bool PrefFloat(const Words& arguments, std::string& error);
    bool PrefString(const Words& arguments, std::string& error);
    bool PrefDelete(const Words& arguments, std::string& error);
    bool ExpectLog(const Words& arguments, std::string& error);
    bool ExpectNoLog(const Words& arguments, std::string& error);
    bool Quit(const Words& arguments, std::string& error);

    // The log lines written since the previous step that moved `mark`, as they show on
    // standard error; moves the mark past them.
    std::vector<std::string> LogSince(std::size_t& mark);

    Application& application_;
    std::ostream& out_;
    std::ostream& errors_;
    std::map<std::string, StepKind, std::less<>> steps_;
    bool strict_ = false;
    bool quit_ = false;

    // Every line since the older of the two marks, at most the last kLogLinesKept; lines come
    // from any thread.
    static constexpr std::size_t kLogLinesKept = 100'000;
    std::mutex logMutex_;
    std::deque<std::string> log_;
    std::size_t logDropped_ = 0;  // lines before log_[0], no step needs them any more
    std::size_t expectLogMark_ = 0;
    std::size_t expectNoLogMark_ = 0;
    bool expectLogSeen_ = false;
    std::uint64_t logListener_ = 0;
};

}  // namespace engine
