// The Flurry analytics client library: an agent built once with the application's API key,
// its version name and user properties, plain, parameterised and timed events. Events go
// to the studio's backend as provider "flurry", grouped into the run's session and sent in
// spooled batches (engine/analytics/event_channel.hpp). Until an agent is built with a key
// nothing is sent, and the log says so once.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace platform::flurry {

using EventParameters = std::map<std::string, std::string>;

class Flurry {
public:
    class Builder {
    public:
        // Whether the library writes its own information lines (on by default).
        Builder& WithLogEnabled(bool enabled);
        // Starts the agent with `apiKey`; once per run, later builds are ignored. An empty key
        // starts nothing.
        void Build(const std::string& apiKey);

    private:
        bool logEnabled_ = true;
    };

    static bool IsBuilt();
    // Sent as the application's version with every batch.
    static void SetVersionName(const std::string& versionName);

    struct UserProperties {
        static void Add(const std::string& name, const std::string& value);
        // None when the property was never set.
        static const std::string* Get(const std::string& name);
    };

    static void LogEvent(const std::string& name);
    static void LogEvent(const std::string& name, const EventParameters& parameters);
    // A timed event starts now and runs until EndTimedEvent with the same name.
    static void LogEvent(const std::string& name, bool timed);
    static void LogEvent(const std::string& name, const EventParameters& parameters, bool timed);
    // Ends the running timed event of that name; one that is not running is ignored.
    static void EndTimedEvent(const std::string& name);

    // What crossed into the library, one line per call ("LogEvent LevelFinish {level=1}"),
    // as a native library's own trace would show it; the first 10 000 calls of a run.
    static const std::vector<std::string>& Calls();
};

}  // namespace platform::flurry
