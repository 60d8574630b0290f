#include "backend/service.hpp"

#include <future>
#include <nlohmann/json.hpp>

#include "backend/batch_committer.hpp"
#include "backend/config_watch.hpp"
#include "backend/console/console.hpp"
#include "backend/content.hpp"
#include "backend/device_digest.hpp"
#include "backend/form.hpp"
#include "backend/ingest.hpp"
#include "backend/journal_writer.hpp"
#include "backend/limited_json.hpp"
#include "backend/request_fields.hpp"
#include "backend/tokens.hpp"
#include "backend/utc_time.hpp"

namespace backend {
namespace {

using nlohmann::json;

// For bodies made of known text: this dump is strict and throws on invalid UTF-8, which Handle
// would turn into a 500.
Answer Json(const json& body) {
    Answer answer;
    answer.body = body.dump();
    return answer;
}

bool IsForm(const std::string& contentType) { return MediaType(contentType) == "application/x-www-form-urlencoded"; }

// The token of an "Authorization: Bearer TOKEN" value; the scheme's name is not case-sensitive.
std::optional<std::string_view> BearerToken(std::string_view authorization) {
    constexpr std::string_view scheme = "bearer";
    if (authorization.size() <= scheme.size() || authorization[scheme.size()] != ' ') return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(authorization[i])) != scheme[i]) return std::nullopt;
    auto token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    if (token.empty()) return std::nullopt;
    return token;
}

// A token someone put in an address is kept out of the journal: "tvb_" and what follows.
std::string WithoutTokens(std::string target) {
    for (auto at = target.find("tvb_"); at != std::string::npos; at = target.find("tvb_", at + 4)) {
        auto end = at + 4;
        while (end < target.size() && std::isxdigit(static_cast<unsigned char>(target[end]))) ++end;
        target.replace(at + 4, end - at - 4, "…");
    }
    return target;
}

json EmptyTarvoConfig(const AppKey& app) {
    // The JSON library reads a braced list as an object when each item is a pair starting with a
    // string. An object with one member therefore needs double braces: {{"ASIN", ""}} is an
    // object, {"ASIN", ""} an array of two strings.
    return {
        {"packageId", app.package},
        {"platform", app.platform},
        {"ads", {{"chartboost", {{"AppId", ""}, {"AppSignature", ""}}}, {"adMob", {{"AppId", ""}, {"AppSecret", ""}}}}},
        {"analytics", {{"flurry", {{"APIKey", ""}}}}},
        {"storeInfo",
         {{"amazonAppStore", {{"ASIN", ""}}},
          {"googlePlayStore", {{"packageId", app.package}}},
          {"appleAppStore", {{"AppleId", ""}}}}}};
}

json Entry(const char* type, const char* placement) {
    return {{"network", "chartboost"},
            {"type", type},
            {"placement", placement},
            {"placementId", "Default"},
            {"cacheLimit", 999}};
}

std::string AnswerKey(const AppKey& app, ConfigKind kind) {
    std::string key = ConfigKindName(kind);
    key.reserve(key.size() + app.package.size() + app.platform.size() + 2);
    return key.append(1, '\n').append(app.package).append(1, '\n').append(app.platform);
}

std::optional<ConfigKind> FormKindOf(std::string_view path) {
    if (path == "/default/getPreConfigMetadata") return ConfigKind::PreConfiguration;
    if (path == "/config/ads") return ConfigKind::Advertising;
    if (path == "/config/house-ads") return ConfigKind::HouseAdvertising;
    return std::nullopt;
}

}  // namespace

// Codes match exactly. "unknown" is itself a valid code; anything not listed gives no value, which
// EditorConfig answers with 404.
std::optional<std::string> PlatformForCode(std::string_view code) {
    if (code == "gp") return "Google_PlayStore";
    if (code == "amazon") return "Amazon_AppStore";
    if (code == "apple") return "Apple_AppStore";
    if (code == "unknown") return "Distribution_Portal";
    return std::nullopt;
}

std::string Service::BuiltInDocument(const AppKey& app, ConfigKind kind) const {
    json document;
    switch (kind) {
        case ConfigKind::PreConfiguration:
            document = {{"enable_vfr", false},
                        {"disable_brightdata", false},
                        {"disable_promo", false},
                        {"country", "US"},
                        {"ad_config_url", settings_.publicUrl + "/config/ads"},
                        {"house_ad_config_url", settings_.publicUrl + "/config/house-ads"}};
            break;
        case ConfigKind::Advertising:
            document = {{"version", 1},
                        {"default", json::array({Entry("interstitial", "default")})},
                        {"start", json::array()},
                        {"middle", json::array()},
                        {"rewarded", json::array({Entry("rewarded", "rewarded")})}};
            break;
        case ConfigKind::HouseAdvertising:
            document = {{"version", 1}, {"ads", json::array()}};
            break;
        case ConfigKind::Editor:
            document = EmptyTarvoConfig(app);
            break;
    }
    return document.dump();
}

std::string Service::DocumentFor(const AppKey& app, ConfigKind kind) {
    return DocumentFor(app, kind, CurrentAnswers().get());
}

std::string Service::DocumentFor(const AppKey& app, ConfigKind kind, const ConfigAnswers* answers) {
    if (answers) {
        if (const auto it = answers->find(AnswerKey(app, kind)); it != answers->end()) return it->second;
        if (kind == ConfigKind::Editor) return BuildDocument(app, kind, std::nullopt);
        return builtInAnswers_[static_cast<int>(kind)];
    }
    // Without a current copy the studio's document is read every time, so a change is
    // answered at once; only the building of the answer from it is remembered.
    const auto stored = storage_.Config(app, kind);
    std::string key = AnswerKey(app, kind);
    {
        std::lock_guard lock(builtLock_);
        if (const auto it = built_.find(key); it != built_.end() && it->second.studioDocument == stored)
            return it->second.answer;
    }
    std::string answer = BuildDocument(app, kind, stored);
    std::lock_guard lock(builtLock_);
    // Packages are the clients' word: the memory stays bounded whatever they send.
    if (built_.size() >= kBuiltAnswersKept) built_.clear();
    built_[std::move(key)] = {stored, answer};
    return answer;
}

void Service::SeeConfigs(const std::optional<std::vector<StoredConfig>>& configs) {
    std::shared_ptr<ConfigAnswers> answers;
    if (configs) {
        answers = std::make_shared<ConfigAnswers>();
        for (const auto& config : *configs)
            (*answers)[AnswerKey(config.app, config.kind)] = BuildDocument(config.app, config.kind, config.document);
    }
    std::lock_guard lock(answersLock_);
    answers_ = std::move(answers);
}

std::shared_ptr<const Service::ConfigAnswers> Service::CurrentAnswers() {
    std::lock_guard lock(answersLock_);
    return answers_;
}

std::string Service::BuildDocument(const AppKey& app, ConfigKind kind, const std::optional<std::string>& stored) const {
    json document = json::parse(BuiltInDocument(app, kind));
    // A member the studio sets to null is left out of the answer.
    if (stored) {
        const auto overlay = ParseLimitedJson(*stored);
        if (overlay.document && overlay.document->is_object()) document.merge_patch(*overlay.document);
    }
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

Service::Service(Storage& storage, ServiceSettings settings)
    : storage_(storage),
      settings_(std::move(settings)),
      journal_(settings_.journal ? std::make_unique<JournalWriter>(storage_) : nullptr),
      batches_(std::make_unique<BatchCommitter>(storage_)),
      console_(std::make_unique<console::Console>(
          storage_, [this](const AppKey& app, ConfigKind kind) { return BuiltInDocument(app, kind); })) {
    for (const auto kind : {ConfigKind::PreConfiguration, ConfigKind::Advertising, ConfigKind::HouseAdvertising})
        builtInAnswers_[static_cast<int>(kind)] = BuildDocument({}, kind, std::nullopt);
    if (settings_.watchConfig)
        configWatch_ = storage_.WatchConfigs([this](const auto& configs) { SeeConfigs(configs); });
}

Service::~Service() = default;

void Service::FlushJournal() {
    if (journal_) journal_->Flush();
}

std::optional<Answer> Service::AnswerAtOnce(const Request& request) {
    const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
    if (path == "/health") {
        if (request.method != "GET" && request.method != "HEAD") return MethodNotAllowed("GET, HEAD");
        return Json({{"status", "ok"}});
    }
    if (!FormKindOf(path)) return std::nullopt;
    const auto answers = CurrentAnswers();
    if (!answers) return std::nullopt;
    // A configuration document is answered before HandleWith returns.
    std::optional<Answer> answer;
    HandleWith(request, answers.get(), [&answer](Answer given) { answer = std::move(given); });
    return answer;
}

void Service::Handle(const Request& request, Reply reply) {
    if (auto answer = AnswerAtOnce(request)) return reply(std::move(*answer));
    HandleWith(request, CurrentAnswers().get(), reply);
}

void Service::HandleWith(const Request& request, const ConfigAnswers* answers, const Reply& reply) {
    const std::string_view path = std::string_view(request.target).substr(0, request.target.find('?'));
    if (path == "/ready") return reply(Readiness(request));
    JournalEntry journal;
    journal.time = NowUtc();
    journal.method = request.method;
    journal.target = WithoutTokens(request.target.substr(0, 512));
    if (path == kIngestPath) return Ingest(request, std::move(journal), reply);
    Answer answer;
    try {
        answer = Route(request, journal, answers);
    } catch (const std::exception& error) {
        answer = ErrorAnswer(500, std::string("internal error: ") + error.what());
    }
    Finish(std::move(journal), reply, std::move(answer));
}

Answer Service::Handle(const Request& request) {
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    Handle(request, [&answered](Answer given) { answered.set_value(std::move(given)); });
    return answer.get();
}

void Service::Finish(JournalEntry journal, const Reply& reply, Answer answer) {
    journal.status = answer.status;
    if (journal_) journal_->Add(std::move(journal));
    reply(std::move(answer));
}

Answer Service::Readiness(const Request& request) {
    if (request.method != "GET" && request.method != "HEAD") return MethodNotAllowed("GET, HEAD");
    try {
        storage_.Check();
    } catch (const std::exception& error) {
        return ErrorAnswer(503, std::string("not ready: ") + error.what());
    }
    return Json({{"status", "ready"}});
}

Answer Service::Route(const Request& request, JournalEntry& journal, const ConfigAnswers* answers) {
    const auto queryStart = request.target.find('?');
    const std::string_view path = std::string_view(request.target).substr(0, queryStart);
    const std::string_view query =
        queryStart == std::string::npos ? std::string_view{} : std::string_view(request.target).substr(queryStart + 1);

    if (constexpr std::string_view editor = "/api/editorconfig/"; path.starts_with(editor)) {
        if (request.method != "GET") return MethodNotAllowed("GET");
        return EditorConfig(request, path.substr(editor.size()), answers);
    }
    if (console::Console::Serves(path)) return console_->Handle(request, journal.fields);
    if (constexpr std::string_view content = "/content/"; path.starts_with(content)) {
        if (settings_.contentDirectory.empty()) return ErrorAnswer(404, "no such content");
        return ContentStore(settings_.contentDirectory).Serve(request, path.substr(content.size()));
    }
    const auto formKind = FormKindOf(path);
    if (!formKind && path != "/amazon_rtn/tarvo_analytics.php") return ErrorAnswer(404, "no such endpoint");
    if (request.method != "POST") return MethodNotAllowed("POST");
    if (!IsForm(request.contentType)) return ErrorAnswer(415, "expected a form (application/x-www-form-urlencoded)");
    if (formKind) return FormEndpoint(request, journal, *formKind, answers);
    return Analytics(request, journal, query);
}

Answer Service::FormEndpoint(const Request& request, JournalEntry& journal, ConfigKind kind,
                             const ConfigAnswers* answers) {
    const auto form = ParseForm(request.body);
    if (!form) return ErrorAnswer(400, "malformed form");
    journal.fields.reserve(form->size());
    for (const auto& field : *form) journal.fields.push_back(field.first);
    journal.deviceId = Masked(FieldOf(*form, "device_id"));
    journal.userId = Masked(FieldOf(*form, "user_id"));
    const auto package = FieldOf(*form, "package_name");
    const auto platform = FieldOf(*form, "platform");
    if (!package || !IsPackageIdentifier(*package)) return ErrorAnswer(400, "missing or bad package_name");
    if (!platform || !IsKnownPlatform(*platform)) return ErrorAnswer(400, "missing or unknown platform");
    Answer answer;
    answer.body = DocumentFor({*package, *platform}, kind, answers);
    return answer;
}

Answer Service::EditorConfig(const Request& request, std::string_view rest, const ConfigAnswers* answers) {
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return ErrorAnswer(404, "expected /api/editorconfig/PLATFORM/PACKAGE");
    const auto platform = PlatformForCode(rest.substr(0, slash));
    const std::string package(rest.substr(slash + 1));
    if (!platform) return ErrorAnswer(404, "unknown platform code");
    if (!IsPackageIdentifier(package)) return ErrorAnswer(400, "bad package identifier");

    const auto token = BearerToken(request.authorization);
    if (!token) {
        auto answer = ErrorAnswer(401, "no bearer token");
        answer.headers.emplace_back("WWW-Authenticate", "Bearer");
        return answer;
    }
    if (!storage_.TokenAllows(HashToken(*token), package)) {
        auto answer = ErrorAnswer(401, "token not valid for " + package);
        answer.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return answer;
    }
    Answer answer;
    answer.body = DocumentFor({package, *platform}, ConfigKind::Editor, answers);
    return answer;
}

Answer Service::Analytics(const Request& request, JournalEntry& journal, std::string_view query) {
    const auto form = ParseForm(request.body);
    if (!form) return ErrorAnswer(400, "malformed form");
    for (const auto& field : *form) journal.fields.push_back(field.first);
    journal.deviceId = Masked(FieldOf(*form, "device_id"));
    const auto op = QueryValue(query, "op");
    if (op == "init") {
        SessionInfo info;
        const std::pair<const char*, std::string*> required[] = {{"version", &info.version},
                                                                 {"platform", &info.platform},
                                                                 {"device", &info.device},
                                                                 {"project_id", &info.projectId},
                                                                 {"project_version", &info.projectVersion}};
        for (const auto& [name, target] : required) {
            const auto value = FieldOf(*form, name);
            if (!value) return ErrorAnswer(400, std::string("missing ") + name);
            *target = *value;
        }
        const auto deviceId = FieldOf(*form, "device_id");
        if (!deviceId) return ErrorAnswer(400, "missing device_id");
        info.deviceDigest = DeviceDigest(settings_.deviceSalt, *deviceId);
        if (auto refused = ChargeQuotas(storage_, {{"device:" + info.deviceDigest, 0, settings_.quotas.perDevice}}))
            return std::move(*refused);
        const std::string sessionId = RandomHex(16);
        storage_.OpenSession(sessionId, info);
        return Json({{"session_id", sessionId}});
    }
    if (op == "log") {
        const auto sessionId = FieldOf(*form, "session_id");
        const auto events = FieldOf(*form, "events_data");
        if (!sessionId || !events) return ErrorAnswer(400, "expected session_id and events_data");
        const auto session = storage_.FindSession(*sessionId);
        if (!session) return ErrorAnswer(404, "unknown session");
        if (const auto problem = JsonProblem(*events)) return ErrorAnswer(400, "events_data: " + *problem);
        std::vector<QuotaCharge> charges{{"session:" + *sessionId, events->size(), settings_.quotas.perSession}};
        if (!session->deviceDigest.empty())
            charges.push_back({"device:" + session->deviceDigest, events->size(), settings_.quotas.perDevice});
        if (auto refused = ChargeQuotas(storage_, charges)) return std::move(*refused);
        storage_.AddEvents(*sessionId, *events);
        return Json({{"status", "ok"}});
    }
    return ErrorAnswer(400, "expected op=init or op=log");
}

}  // namespace backend
