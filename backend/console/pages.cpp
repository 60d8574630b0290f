#include "backend/console/pages.hpp"

#include <map>

#include "backend/console/charts.hpp"
#include "backend/console/html.hpp"
#include "backend/request_fields.hpp"

namespace backend::console {
namespace {

std::string Cell(const std::string& text) { return "<td>" + Escape(text) + "</td>"; }
std::string NumberCell(std::int64_t value) { return "<td class=\"n\">" + std::to_string(value) + "</td>"; }

std::string Percent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "–";
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

std::string SourceQuery(const SourceChoice& choice, std::vector<std::pair<std::string, std::string>> more = {}) {
    if (choice.chosen) {
        more.insert(more.begin(), {"provider", choice.chosen->provider});
        more.insert(more.begin(), {"app", AppParameter({choice.chosen->package, choice.chosen->platform})});
    }
    return Query(more);
}

// The form that picks the application and provider; hidden fields keep a page's own filters.
std::string SourceForm(const SourceChoice& choice, const std::string& extra = "") {
    if (choice.sources.empty())
        return "<section><p>No analytics events have arrived yet. A game that sends its providers' batches to "
               "this service shows up here.</p></section>";
    std::string apps, providers;
    std::vector<std::string> seenApps, seenProviders;
    for (const auto& source : choice.sources) {
        const std::string app = AppParameter({source.package, source.platform});
        if (std::find(seenApps.begin(), seenApps.end(), app) == seenApps.end()) {
            seenApps.push_back(app);
            const bool chosen = choice.chosen && AppParameter({choice.chosen->package, choice.chosen->platform}) == app;
            apps += "<option value=\"" + Escape(app) + "\"" + (chosen ? " selected" : "") + ">" +
                    Escape(source.package + " · " + source.platform) + "</option>";
        }
        if (std::find(seenProviders.begin(), seenProviders.end(), source.provider) == seenProviders.end()) {
            seenProviders.push_back(source.provider);
            const bool chosen = choice.chosen && choice.chosen->provider == source.provider;
            providers += "<option value=\"" + Escape(source.provider) + "\"" + (chosen ? " selected" : "") + ">" +
                         Escape(source.provider) + "</option>";
        }
    }
    return "<form class=\"filters\" method=\"get\" action=\"" + Escape(choice.page) +
           "\"><label>Application<select name=\"app\">" + apps +
           "</select></label><label>Provider<select name=\"provider\">" + providers + "</select></label>" + extra +
           "<button type=\"submit\">Show</button></form>";
}

std::string NoData(const SourceChoice& choice) {
    if (choice.chosen || choice.sources.empty()) return "";
    return "<section><p>No events from this application and provider.</p></section>";
}

std::string ParametersText(const std::string& params) { return params == "{}" ? "" : params; }

}  // namespace

std::string KindTitle(ConfigKind kind) {
    switch (kind) {
        case ConfigKind::PreConfiguration:
            return "Pre-configuration";
        case ConfigKind::Advertising:
            return "Advertising";
        case ConfigKind::HouseAdvertising:
            return "House adverts";
        case ConfigKind::Editor:
            return "Editor configuration";
    }
    return "?";
}

std::string AppParameter(const AppKey& app) { return app.package + "/" + app.platform; }

std::optional<AppKey> ParseAppParameter(const std::string& text) {
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    AppKey app{text.substr(0, slash), text.substr(slash + 1)};
    if (!IsPackageIdentifier(app.package) || !IsKnownPlatform(app.platform)) return std::nullopt;
    return app;
}

std::string LoginBody(const std::string& problem) {
    std::string body = "<div class=\"card login\">";
    if (!problem.empty()) body += "<p class=\"error\" role=\"alert\">" + Escape(problem) + "</p>";
    body +=
        "<form method=\"post\" action=\"/console/login\"><p><label>Console token<input type=\"password\" "
        "name=\"token\" autocomplete=\"off\" required autofocus></label></p><p><button type=\"submit\">Log "
        "in</button></p></form><p class=\"muted\">Made by <code>tarvo-backend token create --console</code> on the "
        "service's machine.</p></div>";
    return body;
}

std::string OverviewBody(const SourceChoice& choice, const std::vector<std::string>& days,
                         const std::vector<DailyActivity>& activity, const std::vector<ClientSession>& sessions) {
    std::string body = SourceForm(choice) + NoData(choice);
    if (!choice.chosen) return body;
    std::map<std::string, DailyActivity> byDay;
    for (const auto& day : activity) byDay[day.day] = day;
    std::vector<ChartBar> sessionBars, deviceBars, eventBars;
    for (const auto& day : days) {
        const auto found = byDay.find(day);
        const DailyActivity counts = found == byDay.end() ? DailyActivity{day} : found->second;
        const std::string label = day.substr(5);
        sessionBars.push_back({label, counts.sessions});
        deviceBars.push_back({label, counts.devices});
        eventBars.push_back({label, counts.events});
    }
    body += "<div class=\"charts\">";
    for (const auto& [caption, bars] :
         {std::pair{"Sessions per day", &sessionBars}, std::pair{"Devices per day", &deviceBars},
          std::pair{"Events per day", &eventBars}})
        body += "<figure><figcaption>" + Escape(caption) + "</figcaption>" + BarChart(caption, *bars) + "</figure>";
    body +=
        "</div><section><h2>The last 30 days (UTC)</h2><div class=\"scroll\"><table><thead><tr><th>Day</th><th "
        "class=\"n\">Sessions</th><th class=\"n\">Devices</th><th class=\"n\">Events</th></tr></thead><tbody>";
    for (auto day = activity.rbegin(); day != activity.rend(); ++day)
        body += "<tr>" + Cell(day->day) + NumberCell(day->sessions) + NumberCell(day->devices) +
                NumberCell(day->events) + "</tr>";
    if (activity.empty()) body += "<tr><td colspan=\"4\" class=\"muted\">No events in these days.</td></tr>";
    body +=
        "</tbody></table></div></section><section><h2>Recent sessions</h2><div class=\"scroll\"><table><thead><tr>"
        "<th>Session</th><th>App version</th><th>First batch</th><th>Last batch</th><th class=\"n\">Events</th>"
        "</tr></thead><tbody>";
    for (const auto& session : sessions)
        body += "<tr><td><a href=\"/console/events" + Escape(SourceQuery(choice, {{"session", session.session}})) +
                "\"><code>" + Escape(session.session) + "</code></a></td>" + Cell(session.appVersion) +
                Cell(session.firstSeen) + Cell(session.lastSeen) + NumberCell(session.events) + "</tr>";
    return body + "</tbody></table></div></section>";
}

std::string LevelsBody(const SourceChoice& choice, const std::vector<LevelReach>& levels) {
    std::string body = SourceForm(choice) + NoData(choice);
    if (!choice.chosen) return body;
    if (levels.empty()) return body + "<section><p>No level has been loaded yet.</p></section>";
    std::vector<FunnelStep> steps;
    for (const auto& level : levels)
        steps.push_back({"Level " + std::to_string(level.level), level.started, level.finished});
    body += "<section><h2>Devices by level: started (light) and finished (dark)</h2>" +
            FunnelChart("Devices that started and finished each level", steps) +
            "</section><section><div class=\"scroll\"><table><thead><tr><th>Level</th><th class=\"n\">Started</th>"
            "<th class=\"n\">Finished</th><th class=\"n\">Finished of started</th><th class=\"n\">Drop to the "
            "next level</th></tr></thead><tbody>";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto& level = levels[i];
        std::string drop = "–";
        if (i + 1 < levels.size() && levels[i + 1].level == level.level + 1)
            drop = Percent(level.started - levels[i + 1].started, level.started);
        body += "<tr>" + Cell("Level " + std::to_string(level.level)) + NumberCell(level.started) +
                NumberCell(level.finished) + "<td class=\"n\">" + Escape(Percent(level.finished, level.started)) +
                "</td><td class=\"n\">" + Escape(drop) + "</td></tr>";
    }
    return body +
           "</tbody></table></div><p class=\"muted\">A device counts once per level, however often it "
           "played it. A level is started when it loads and finished the first time it is completed.</p>"
           "</section>";
}

std::string EventsBody(const SourceChoice& choice, const EventsView& view) {
    const std::string filters = "<label>Event name<input name=\"name\" value=\"" + Escape(view.name) +
                                "\" maxlength=\"255\"></label><label>Day<input type=\"date\" name=\"day\" value=\"" +
                                Escape(view.day) + "\"></label><label>Session<input name=\"session\" value=\"" +
                                Escape(view.session) + "\" maxlength=\"128\"></label>";
    std::string body = SourceForm(choice, filters) + NoData(choice);
    if (!view.session.empty()) {
        body += "<section><h2>Session <code>" + Escape(view.session) + "</code></h2>";
        if (view.sessionEvents.empty()) {
            body += "<p>No events of this session are stored.</p>";
        } else {
            body +=
                "<div class=\"scroll\"><table><thead><tr><th>Time</th><th>Provider</th><th>Event</th><th>"
                "Parameters</th><th>Kind</th></tr></thead><tbody>";
            for (const auto& event : view.sessionEvents)
                body += "<tr>" + Cell(event.time) + Cell(event.provider) + Cell(event.name) + "<td><code>" +
                        Escape(ParametersText(event.params)) + "</code></td>" + Cell(event.kind) + "</tr>";
            body += "</tbody></table></div>";
            if (static_cast<int>(view.sessionEvents.size()) >= view.sessionLimit)
                body += "<p class=\"muted\">The first " + std::to_string(view.sessionLimit) + " events.</p>";
        }
        body += "</section>";
    }
    if (!choice.chosen) return body;
    std::map<std::string, std::vector<const ParameterFrequency*>> parameters;
    for (const auto& parameter : view.parameters) parameters[parameter.name].push_back(&parameter);
    body += "<section><h2>Most frequent events, " +
            Escape(view.firstDay == view.lastDay ? view.firstDay : view.firstDay + " to " + view.lastDay) +
            "</h2><div class=\"scroll\"><table><thead><tr><th>Event</th><th class=\"n\">Count</th><th>Most frequent "
            "parameters</th></tr></thead><tbody>";
    for (const auto& event : view.events) {
        std::string cell;
        for (const auto* parameter : parameters[event.name])
            cell += "<div><code>" + Escape(parameter->key) + " = " + Escape(parameter->value) +
                    "</code> <span "
                    "class=\"muted\">" +
                    std::to_string(parameter->count) + "</span></div>";
        body += "<tr><td><a href=\"/console/events" +
                Escape(SourceQuery(choice, {{"name", event.name}, {"day", view.day}})) + "\">" + Escape(event.name) +
                "</a></td>" + NumberCell(event.count) + "<td>" + cell + "</td></tr>";
    }
    if (view.events.empty()) body += "<tr><td colspan=\"3\" class=\"muted\">No events match.</td></tr>";
    return body + "</tbody></table></div></section>";
}

std::string ConfigBody(const ConfigView& view) {
    std::string options;
    for (const auto& app : view.apps) {
        const bool chosen = view.chosen && AppParameter(*view.chosen) == AppParameter(app);
        options += "<option value=\"" + Escape(AppParameter(app)) + "\"" + (chosen ? " selected" : "") + ">" +
                   Escape(app.package + " · " + app.platform) + "</option>";
    }
    std::string platforms;
    for (const char* platform : {"Google_PlayStore", "Amazon_AppStore", "Apple_AppStore", "Distribution_Portal"})
        platforms += std::string("<option>") + platform + "</option>";
    std::string body;
    if (!view.apps.empty())
        body +=
            "<form class=\"filters\" method=\"get\" action=\"/console/config\"><label>Application<select "
            "name=\"app\">" +
            options + "</select></label><button type=\"submit\">Show</button></form>";
    body +=
        "<form class=\"filters\" method=\"get\" action=\"/console/config\"><label>Package<input name=\"package\" "
        "placeholder=\"com.studio.game\" maxlength=\"255\" required></label><label>Platform<select "
        "name=\"platform\">" +
        platforms + "</select></label><button type=\"submit\">Open</button></form>";
    if (!view.chosen) return body + "<section><p>Choose an application, or name one to configure it.</p></section>";
    const auto& app = *view.chosen;
    body += "<p>Documents of <strong>" + Escape(app.package) + "</strong> on <strong>" + Escape(app.platform) +
            "</strong>. What a game receives is the built-in document with the one stored here laid over it (a "
            "JSON merge patch: a member set to <code>null</code> is left out).</p>";
    if (!view.saved.empty()) body += "<p class=\"notice\" role=\"status\">Saved: " + Escape(view.saved) + ".</p>";
    for (const auto& document : view.documents) {
        const std::string kind = ConfigKindName(document.kind);
        body += "<section id=\"" + Escape(kind) + "\"><h2>" + Escape(KindTitle(document.kind)) + "</h2>";
        if (!document.problem.empty())
            body += "<p class=\"error\" role=\"alert\">Not saved: " + Escape(document.problem) + "</p>";
        body += "<form method=\"post\" action=\"/console/config\"><input type=\"hidden\" name=\"csrf\" value=\"" +
                Escape(view.csrfToken) + "\"><input type=\"hidden\" name=\"package\" value=\"" + Escape(app.package) +
                "\"><input type=\"hidden\" name=\"platform\" value=\"" + Escape(app.platform) +
                "\"><input type=\"hidden\" name=\"kind\" value=\"" + Escape(kind) +
                "\"><textarea name=\"document\" "
                "spellcheck=\"false\" aria-label=\"" +
                Escape(KindTitle(document.kind)) + " document\">" + Escape(document.stored) +
                "</textarea><p><button type=\"submit\">Save " + Escape(KindTitle(document.kind)) + "</button>";
        if (document.kind == ConfigKind::Advertising)
            body +=
                " <span class=\"muted\">A changed body moves \"version\" on by one unless you change it "
                "yourself.</span>";
        body += std::string("</p></form><details") + (document.builtInOnly ? " open" : "") +
                "><summary>What games receive" +
                (document.builtInOnly ? " (nothing stored: the built-in document)" : "") + "</summary><pre><code>" +
                Escape(document.effective) + "</code></pre></details></section>";
    }
    return body;
}

std::string RequestsBody(const RequestsView& view) {
    std::string body =
        "<form class=\"filters\" method=\"get\" action=\"/console/requests\"><label>Path starts with<input "
        "name=\"path\" value=\"" +
        Escape(view.path) +
        "\" maxlength=\"512\" placeholder=\"/config/\"></label><label>Status<input name=\"status\" "
        "inputmode=\"numeric\" value=\"" +
        Escape(view.status) +
        "\" maxlength=\"3\" placeholder=\"401\"></label><button type=\"submit\">Show</button></form>";
    if (!view.problem.empty()) body += "<p class=\"error\" role=\"alert\">" + Escape(view.problem) + "</p>";
    body +=
        "<section><div class=\"scroll\"><table><thead><tr><th>Time</th><th>Method</th><th>Target</th><th "
        "class=\"n\">Status</th><th>Form fields</th><th>Device</th><th>User</th></tr></thead><tbody>";
    for (const auto& entry : view.entries) {
        std::string fields;
        for (const auto& field : entry.fields) fields += (fields.empty() ? "" : ", ") + field;
        body += "<tr>" + Cell(entry.time) + Cell(entry.method) + "<td><code>" + Escape(entry.target) + "</code></td>" +
                NumberCell(entry.status) + Cell(fields) + Cell(entry.deviceId) + Cell(entry.userId) + "</tr>";
    }
    if (view.entries.empty()) body += "<tr><td colspan=\"7\" class=\"muted\">No request matches.</td></tr>";
    return body +
           "</tbody></table></div><p class=\"muted\">Newest first. Device and user identifiers are kept "
           "masked to their last four characters.</p></section>";
}

}  // namespace backend::console
