// The console's pages as HTML fragments, from what the storage returned: no storage here,
// so each page can be drawn (and tried) from any data, hostile data included.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/storage.hpp"

namespace backend::console {

// Which application, platform and provider a page shows, and the choices there were.
struct SourceChoice {
    std::vector<AnalyticsSource> sources;
    std::optional<AnalyticsSource> chosen;
    std::string page;  // the address the choice form submits to
};

std::string LoginBody(const std::string& problem);

std::string OverviewBody(const SourceChoice& choice, const std::vector<std::string>& days,
                         const std::vector<DailyActivity>& activity, const std::vector<ClientSession>& sessions);

std::string LevelsBody(const SourceChoice& choice, const std::vector<LevelReach>& levels);

struct EventsView {
    std::string name, day, session;  // the filters as given
    std::string firstDay, lastDay;
    std::vector<EventFrequency> events;
    std::vector<ParameterFrequency> parameters;
    std::vector<AnalyticsEvent> sessionEvents;
    int sessionLimit = 0;
};
std::string EventsBody(const SourceChoice& choice, const EventsView& view);

struct ConfigDocumentView {
    ConfigKind kind;
    std::string stored;     // the studio's document, or what it would start from
    std::string effective;  // what games receive
    std::string problem;    // why a save was refused
    bool builtInOnly;       // nothing stored: games receive the built-in document
};
struct ConfigView {
    std::vector<AppKey> apps;
    std::optional<AppKey> chosen;
    std::vector<ConfigDocumentView> documents;
    std::string saved;  // the kind just saved, for a notice
    std::string csrfToken;
};
std::string ConfigBody(const ConfigView& view);

struct RequestsView {
    std::string path, status;  // the filters as given
    std::string problem;       // a filter that could not be read
    std::vector<JournalEntry> entries;
};
std::string RequestsBody(const RequestsView& view);

// A display name for a document kind ("Advertising").
std::string KindTitle(ConfigKind kind);
// "com.tarvo.hexabrawl/Google_PlayStore": how a page's address names an application.
std::string AppParameter(const AppKey& app);
std::optional<AppKey> ParseAppParameter(const std::string& text);

}  // namespace backend::console
