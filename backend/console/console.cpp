#include "backend/console/console.hpp"

#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include "backend/console/config_documents.hpp"
#include "backend/console/html.hpp"
#include "backend/console/pages.hpp"
#include "backend/form.hpp"
#include "backend/limited_json.hpp"
#include "backend/request_fields.hpp"
#include "backend/tokens.hpp"
#include "backend/utc_time.hpp"

namespace backend::console {
namespace {

using Clock = std::chrono::system_clock;

constexpr int kSessionEventsShown = 1000;
constexpr int kRequestsShown = 200;
constexpr int kDaysShown = 30;
constexpr ConfigKind kKinds[] = {ConfigKind::PreConfiguration, ConfigKind::Advertising, ConfigKind::HouseAdvertising,
                                 ConfigKind::Editor};

Answer Html(int status, std::string body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.contentType = "text/html; charset=utf-8";
    answer.headers = {{"Content-Security-Policy",
                       "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                       "frame-ancestors 'none'; base-uri 'none'"},
                      {"X-Content-Type-Options", "nosniff"},
                      {"X-Frame-Options", "DENY"},
                      {"Referrer-Policy", "no-referrer"},
                      {"Cache-Control", "no-store"}};
    return answer;
}

Answer Redirect(const std::string& location) {
    Answer answer = Html(303, "");
    answer.headers.emplace_back("Location", location);
    return answer;
}

std::string CookieHeader(const std::string& value, std::chrono::seconds maxAge) {
    return std::string(kCookieName) + "=" + value + "; Path=/; Max-Age=" + std::to_string(maxAge.count()) +
           "; HttpOnly; Secure; SameSite=Strict";
}

// The value of one cookie in a Cookie header ("a=1; b=2").
std::optional<std::string_view> CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto end = header.find(';');
        auto pair = header.substr(0, end);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
            return pair.substr(name.size() + 1);
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool SameSecret(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool IsHexSecret(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::vector<NavigationLink> Navigation(std::string_view current) {
    std::vector<NavigationLink> links = {{"Overview", "/console/"},
                                         {"Levels", "/console/levels"},
                                         {"Events", "/console/events"},
                                         {"Configuration", "/console/config"},
                                         {"Requests", "/console/requests"}};
    for (auto& link : links) link.current = link.href == current;
    return links;
}

Answer LoginPage(int status, const std::string& problem) {
    return Html(status, RenderPage({"Log in", {}, ""}, LoginBody(problem)));
}

std::string Today(Clock::time_point now) { return UtcStamp(now).substr(0, 10); }

// The last `count` UTC days, oldest first, ending today.
std::vector<std::string> LastDays(Clock::time_point now, int count) {
    std::vector<std::string> days;
    for (int back = count - 1; back >= 0; --back) days.push_back(Today(now - std::chrono::hours(24) * back));
    return days;
}

bool IsDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

std::string Parameter(std::string_view query, std::string_view name, std::size_t longest = 512) {
    auto value = QueryValue(query, name).value_or("");
    if (value.size() > longest) value.resize(longest);
    return value;
}

}  // namespace

std::string CsrfToken(std::string_view secret) { return HashToken("console-form:" + std::string(secret)); }

Console::Console(Storage& storage, BuiltInDocument builtIn) : storage_(storage), builtIn_(std::move(builtIn)) {}

std::optional<Console::Session> Console::SessionOf(const Request& request) {
    const auto value = CookieValue(request.cookie, kCookieName);
    if (!value || !IsHexSecret(*value)) return std::nullopt;
    if (!storage_.ConsoleSessionValid(HashToken(*value), Clock::now())) return std::nullopt;
    return Session{std::string(*value)};
}

Answer Console::Handle(const Request& request, std::vector<std::string>& fields) {
    const auto queryStart = request.target.find('?');
    const std::string_view path = std::string_view(request.target).substr(0, queryStart);
    const std::string_view query =
        queryStart == std::string::npos ? std::string_view{} : std::string_view(request.target).substr(queryStart + 1);
    const bool reads = request.method == "GET" || request.method == "HEAD";

    if (path == "/console") return Redirect("/console/");
    if (path == "/console/style.css") {
        if (!reads) return MethodNotAllowed("GET, HEAD");
        Answer answer;
        answer.body = std::string(StyleSheet());
        answer.contentType = "text/css; charset=utf-8";
        answer.headers = {{"Cache-Control", "max-age=3600"}, {"X-Content-Type-Options", "nosniff"}};
        return answer;
    }
    if (path == "/console/login") {
        if (request.method == "POST") return Login(request, fields);
        if (!reads) return MethodNotAllowed("GET, HEAD, POST");
        if (SessionOf(request)) return Redirect("/console/");
        return LoginPage(200, "");
    }

    const auto session = SessionOf(request);
    if (!session) return LoginPage(401, "Log in with a console token to see this page.");
    if (request.method == "POST") {
        if (path == "/console/logout") return Logout(request, *session);
        if (path == "/console/config") return SaveConfig(request, *session, fields);
        return MethodNotAllowed("GET, HEAD");
    }
    if (!reads) return MethodNotAllowed(path == "/console/config" ? "GET, HEAD, POST" : "GET, HEAD");
    return Page(path, query, *session);
}

Answer Console::Login(const Request& request, std::vector<std::string>& fields) {
    const auto form = ParseForm(request.body);
    if (form)
        for (const auto& field : *form) fields.push_back(field.first);
    const auto now = LoginThrottle::Clock::now();
    if (const auto wait = throttle_.Wait(request.client, now)) {
        auto answer = LoginPage(
            429, "Too many failed logins from your address: try again in " + std::to_string(wait->count()) + " s.");
        answer.headers.emplace_back("Retry-After", std::to_string(wait->count()));
        answer.problem = "console login refused: too many failures";
        return answer;
    }
    if (MediaType(request.contentType) != "application/x-www-form-urlencoded")
        return LoginPage(415, "The login form was not sent as a form.");
    const auto token = form ? FieldOf(*form, "token") : std::nullopt;
    const auto tokenId = token && !token->empty() ? storage_.ConsoleToken(HashToken(*token)) : std::nullopt;
    if (!tokenId) {
        throttle_.Failed(request.client, now);
        auto answer = LoginPage(401, "That is not a console token, or it was revoked.");
        answer.problem = "console login failed";
        return answer;
    }
    throttle_.Succeeded(request.client);
    const std::string secret = RandomHex(32);
    storage_.OpenConsoleSession(HashToken(secret), *tokenId, Clock::now() + kSessionLifetime);
    auto answer = Redirect("/console/");
    answer.headers.emplace_back(
        "Set-Cookie", CookieHeader(secret, std::chrono::duration_cast<std::chrono::seconds>(kSessionLifetime)));
    return answer;
}

Answer Console::Logout(const Request& request, const Session& session) {
    const auto form = ParseForm(request.body);
    const auto csrf = form ? FieldOf(*form, "csrf") : std::nullopt;
    if (!csrf || !SameSecret(*csrf, CsrfToken(session.secret))) {
        auto answer = Html(403, RenderPage({"Refused", Navigation(""), CsrfToken(session.secret)},
                                           "<p class=\"error\">The form did not come from this console.</p>"));
        answer.problem = "console form without its session token";
        return answer;
    }
    storage_.CloseConsoleSession(HashToken(session.secret));
    auto answer = Redirect("/console/login");
    answer.headers.emplace_back("Set-Cookie", CookieHeader("", std::chrono::seconds(0)));
    return answer;
}

Answer Console::SaveConfig(const Request& request, const Session& session, std::vector<std::string>& fields) {
    const std::string csrfToken = CsrfToken(session.secret);
    const auto refuse = [&](int status, const std::string& why) {
        auto answer = Html(status, RenderPage({"Refused", Navigation("/console/config"), csrfToken},
                                              "<p class=\"error\" role=\"alert\">" + Escape(why) +
                                                  " Nothing was changed.</p><p><a href=\"/console/config\">Back to "
                                                  "the configuration</a></p>"));
        answer.problem = why;
        return answer;
    };
    if (MediaType(request.contentType) != "application/x-www-form-urlencoded")
        return refuse(415, "The change was not sent as a form.");
    const auto form = ParseForm(request.body);
    if (!form) return refuse(400, "The form was malformed.");
    for (const auto& field : *form) fields.push_back(field.first);
    const auto csrf = FieldOf(*form, "csrf");
    if (!csrf || !SameSecret(*csrf, csrfToken)) return refuse(403, "The change did not come from this console.");
    const auto package = FieldOf(*form, "package").value_or("");
    const auto platform = FieldOf(*form, "platform").value_or("");
    const auto kind = ConfigKindFromName(FieldOf(*form, "kind").value_or(""));
    const auto document = FieldOf(*form, "document");
    if (!IsPackageIdentifier(package)) return refuse(400, "Not a package identifier.");
    if (!IsKnownPlatform(platform)) return refuse(400, "Not a store platform.");
    if (!kind || !document) return refuse(400, "The form names no document.");
    const AppKey app{package, platform};
    if (auto problem = DocumentProblem(*kind, *document)) {
        auto answer = ConfigPage(session, app, "", RefusedDocument{*kind, *document, *problem});
        answer.problem = "configuration refused: " + *problem;
        return answer;
    }
    std::string savedVersion;
    storage_.UpdateConfig(app, *kind, [&](const std::optional<std::string>& stored) {
        if (*kind != ConfigKind::Advertising) return *document;
        const auto next = WithVersionBumped(builtIn_(app, *kind), stored, *document);
        const auto parsed = ParseLimitedJson(next);
        if (parsed.document && parsed.document->contains("version"))
            savedVersion = (*parsed.document)["version"].dump();
        return next;
    });
    return Redirect("/console/config" +
                    Query({{"app", AppParameter(app)}, {"saved", ConfigKindName(*kind)}, {"version", savedVersion}}) +
                    "#" + ConfigKindName(*kind));
}

Answer Console::ConfigPage(const Session& session, std::optional<AppKey> app, const std::string& saved,
                           const std::optional<RefusedDocument>& refused) {
    ConfigView view;
    view.csrfToken = CsrfToken(session.secret);
    view.apps = storage_.ConfiguredApps();
    for (const auto& source : storage_.AnalyticsSources()) {
        const AppKey key{source.package, source.platform};
        if (std::none_of(view.apps.begin(), view.apps.end(), [&](const AppKey& known) {
                return known.package == key.package && known.platform == key.platform;
            }))
            view.apps.push_back(key);
    }
    if (!app && !view.apps.empty()) app = view.apps.front();
    view.chosen = app;
    view.saved = saved;
    if (app)
        for (const auto kind : kKinds) {
            ConfigDocumentView document{kind, "", "", "", false};
            const std::string builtIn = builtIn_(*app, kind);
            auto effective = nlohmann::json::parse(builtIn, nullptr, false);
            const auto stored = storage_.Config(*app, kind);
            if (stored) {
                const auto overlay = ParseLimitedJson(*stored);
                if (overlay.document && overlay.document->is_object()) effective.merge_patch(*overlay.document);
            }
            document.effective = effective.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
            // Nothing stored: an empty patch, so that saving it never pins today's built-in values
            // (such as the service's own address) into the studio's document.
            document.stored = stored ? *stored : "{}";
            document.builtInOnly = !stored;
            if (refused && refused->kind == kind) {
                document.stored = refused->submitted;
                document.problem = refused->problem;
            }
            view.documents.push_back(std::move(document));
        }
    return Html(refused ? 400 : 200,
                RenderPage({"Configuration", Navigation("/console/config"), view.csrfToken}, ConfigBody(view)));
}

Answer Console::Page(std::string_view path, std::string_view query, const Session& session) {
    const std::string csrfToken = CsrfToken(session.secret);
    if (path == "/console/config") {
        auto app = ParseAppParameter(Parameter(query, "app"));
        if (!app && QueryValue(query, "package")) {
            app = AppKey{Parameter(query, "package", 255), Parameter(query, "platform", 64)};
            if (!IsPackageIdentifier(app->package) || !IsKnownPlatform(app->platform))
                return Html(400, RenderPage({"Configuration", Navigation("/console/config"), csrfToken},
                                            "<p class=\"error\" role=\"alert\">Not a package identifier and store "
                                            "platform.</p><p><a href=\"/console/config\">Back</a></p>"));
        }
        std::string saved;
        if (const auto kind = ConfigKindFromName(Parameter(query, "saved", 32))) {
            saved = KindTitle(*kind);
            const auto version = Parameter(query, "version", 64);
            if (!version.empty()) saved += ", version " + version;
        }
        return ConfigPage(session, app, saved, std::nullopt);
    }
    if (path == "/console/requests") {
        RequestsView view;
        view.path = Parameter(query, "path");
        view.status = Parameter(query, "status", 16);
        JournalQuery journal;
        journal.pathPrefix = view.path;
        journal.count = kRequestsShown;
        if (!view.status.empty()) {
            const bool number = view.status.size() == 3 && std::all_of(view.status.begin(), view.status.end(),
                                                                       [](char c) { return c >= '0' && c <= '9'; });
            if (number)
                journal.status = std::stoi(view.status);
            else
                view.problem = "A status is three digits, such as 404.";
        }
        if (view.problem.empty()) view.entries = storage_.FindRequests(journal);
        return Html(view.problem.empty() ? 200 : 400,
                    RenderPage({"Requests", Navigation("/console/requests"), csrfToken}, RequestsBody(view)));
    }

    SourceChoice choice;
    choice.sources = storage_.AnalyticsSources();
    const auto wantedApp = ParseAppParameter(Parameter(query, "app"));
    const auto wantedProvider = Parameter(query, "provider", 64);
    for (const auto& source : choice.sources) {
        const bool appMatches =
            !wantedApp || (source.package == wantedApp->package && source.platform == wantedApp->platform);
        const bool providerMatches = wantedProvider.empty() || source.provider == wantedProvider;
        if (appMatches && providerMatches) {
            choice.chosen = source;
            break;
        }
    }
    const auto now = Clock::now();
    const auto days = LastDays(now, kDaysShown);
    if (path == "/console/" || path == "/console/index.html") {
        choice.page = "/console/";
        std::vector<DailyActivity> activity;
        std::vector<ClientSession> sessions;
        if (choice.chosen) {
            activity = storage_.Activity({*choice.chosen, days.front(), days.back()});
            sessions = storage_.RecentClientSessions(*choice.chosen, 20);
        }
        return Html(200, RenderPage({"Overview", Navigation("/console/"), csrfToken},
                                    OverviewBody(choice, days, activity, sessions)));
    }
    if (path == "/console/levels") {
        choice.page = "/console/levels";
        std::vector<LevelReach> levels;
        if (choice.chosen) levels = storage_.Levels(*choice.chosen);
        return Html(200, RenderPage({"Levels", Navigation("/console/levels"), csrfToken}, LevelsBody(choice, levels)));
    }
    if (path == "/console/events") {
        choice.page = "/console/events";
        EventsView view;
        view.name = Parameter(query, "name", 255);
        view.day = Parameter(query, "day", 16);
        view.session = Parameter(query, "session", 128);
        view.sessionLimit = kSessionEventsShown;
        std::string problem;
        if (!view.day.empty() && !IsDay(view.day)) {
            problem = "A day is written 2026-12-31.";
            view.day.clear();
        }
        view.firstDay = view.day.empty() ? days.front() : view.day;
        view.lastDay = view.day.empty() ? days.back() : view.day;
        if (choice.chosen) {
            const ActivityQuery range{*choice.chosen, view.firstDay, view.lastDay};
            view.events = storage_.FrequentEvents(range, view.name, 50);
            std::vector<std::string> names;
            for (const auto& event : view.events) names.push_back(event.name);
            view.parameters = storage_.FrequentParameters(range, names, 5);
        }
        if (!view.session.empty()) view.sessionEvents = storage_.FirstSessionEvents(view.session, kSessionEventsShown);
        std::string body = EventsBody(choice, view);
        if (!problem.empty()) body = "<p class=\"error\" role=\"alert\">" + Escape(problem) + "</p>" + body;
        return Html(problem.empty() ? 200 : 400,
                    RenderPage({"Events", Navigation("/console/events"), csrfToken}, std::move(body)));
    }
    return Html(404, RenderPage({"Not found", Navigation(""), csrfToken},
                                "<p>No such console page.</p><p><a href=\"/console/\">Overview</a></p>"));
}

}  // namespace backend::console
