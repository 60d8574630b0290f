// The driver: plays a script of steps against a running application, the way a QA tool
// drives a game. One step per line, '#' after whitespace starts a comment; see engine/README.md.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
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

    // Adds a step kind (for example `screenshot`, which needs a renderer).
    void AddStep(std::string name, Step step);
    // Runs every line; returns 0, or 1 after the first step that cannot run (the message
    // names `scriptName` and the line number). Stops early after `quit`.
    int Run(std::istream& script, std::string_view scriptName);

    // The whole preference store as one JSON object, keys sorted, values tagged by type.
    static std::string PreferencesAsJson();

private:
    bool RunLine(const std::vector<std::string>& words, std::string& error);

    Application& application_;
    std::ostream& out_;
    std::ostream& errors_;
    std::map<std::string, Step, std::less<>> steps_;
    bool quit_ = false;
};

}  // namespace engine
