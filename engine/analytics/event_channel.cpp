#include "engine/analytics/event_channel.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>

#include "engine/analytics/spool_writer.hpp"
#include "engine/assets/device_profile.hpp"
#include "engine/core/app_state.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/net/web_request.hpp"

namespace engine::analytics {
namespace {

using nlohmann::json;

constexpr double kCutSeconds = 5;
constexpr std::int64_t kCutMilliseconds = 5000;
// Under the ingest endpoint's 1 MiB cap with room for the batch's own members.
constexpr std::size_t kMaxBatchBytes = 768u << 10;
constexpr std::size_t kMaxBatchEvents = 1000;
// What the ingest endpoint takes of one event: it refuses a whole batch for one event past these.
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxValueBytes = 1024;
constexpr std::size_t kMaxParameters = 64;
constexpr double kMaxRetrySeconds = 60;
constexpr double kRequestSeconds = 30;
// How long the quit path gives the last batches to be acknowledged; unacknowledged ones stay
// spooled for the next run.
constexpr std::chrono::milliseconds kQuitLimit{2000};
constexpr std::size_t kMaxSendsAtQuit = 16;

struct IngestState {
    std::string url;
    std::string platform;
    bool reportedUnset = false;
    bool reportedOffline = false;
};

std::string RandomHexId() {
    // Not the shared generator: a seeded run must not repeat another's batch identifiers.
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (int word = 0; word < 4; ++word) {
        const std::uint32_t bits = device();
        for (int shift = 28; shift >= 0; shift -= 4) id += kHex[(bits >> shift) & 15];
    }
    return id;
}

bool IsBatchId(std::string_view id) {
    return id.size() == 32 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "2026-12-31T17:00:00.123Z" from the application's UTC clock.
std::string UtcStamp() {
    constexpr std::int64_t kUnixEpochTicks = 621'355'968'000'000'000;
    const std::int64_t sinceEpoch = DateTime::UtcNowTicks() - kUnixEpochTicks;
    const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / DateTime::TicksPerSecond);
    const int millis = static_cast<int>((sinceEpoch % DateTime::TicksPerSecond) / 10'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", millis);
    return text;
}

bool HasControlCharacters(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool IsName(std::string_view text) {
    return !text.empty() && text.size() <= kMaxNameBytes && !HasControlCharacters(text);
}

// Why the endpoint would refuse the event; empty when it takes it.
std::string Refusal(std::string_view name, const EventParameters& parameters) {
    if (!IsName(name)) return "its name must be 1 to 255 bytes without control characters";
    if (parameters.size() > kMaxParameters) return "it has more than 64 parameters";
    for (const auto& [key, value] : parameters) {
        if (!IsName(key)) return "a parameter name must be 1 to 255 bytes without control characters";
        if (value.size() > kMaxValueBytes) return "the value of " + key + " is longer than 1024 bytes";
    }
    return {};
}

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string WithoutTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

bool IsHttps(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    return url.size() > kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) { return a == std::tolower(b); });
}

bool IsHttp(std::string_view url) {
    constexpr std::string_view kScheme = "http://";
    return url.size() > kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) { return a == std::tolower(b); });
}

}  // namespace

void UseIngest(std::string backendUrl, std::string storePlatform) {
    auto& ingest = AppState<IngestState>();
    ingest.platform = std::move(storePlatform);
    backendUrl = WithoutTrailingSlashes(std::move(backendUrl));
    // The batches carry the device's identifier: never in the clear past this machine.
    if (!backendUrl.empty() && !IsHttps(backendUrl) && !(IsHttp(backendUrl) && IsLoopbackUrl(backendUrl))) {
        Debug::LogError("Analytics >> the backend address must be https, or http to this machine: " + backendUrl +
                        "; events stay in the spool");
        backendUrl.clear();
    }
    ingest.url = std::move(backendUrl);
}

EventChannel::EventChannel(std::string provider) : provider_(std::move(provider)), session_(RandomHexId()) {
    auto& app = *Application::Current();
    // Made before this channel, the request facility outlives it.
    WebRequests::InFlight();
    spoolDirectory_ = app.options().dataDirectory / "analytics" / provider_;
    writer_ = std::make_unique<SpoolWriter>(spoolDirectory_);
    writer_->Recover([this](std::vector<SpooledBatch> found) { TakeRecovered(std::move(found)); });
    lastCutRealtime_ = Time::realtimeAsDouble();
    lastCutSteadyMs_ = SteadyMilliseconds();
    frameToken_ = app.AddFrameService(FramePhase::EndOfFrame, [this] { OnFrame(); });
    quitToken_ = app.AddFrameService(FramePhase::Quit, [this] { OnQuit(); });
}

EventChannel::~EventChannel() {
    *alive_ = false;
    if (auto* app = Application::Current()) {
        app->RemoveFrameService(frameToken_);
        app->RemoveFrameService(quitToken_);
    }
    // First: its thread posts into the mailbox.
    writer_.reset();
}

void EventChannel::SetApiKey(std::string key) { apiKey_ = std::move(key); }
void EventChannel::SetAppVersion(std::string version) { version_ = std::move(version); }

std::size_t EventChannel::PendingBatches() const { return ready_.size() + (open_ ? 1 : 0); }

std::string EventChannel::ReserveHeader() {
    const auto& ingest = AppState<IngestState>();
    return json{{"batch_id", open_->id},
                {"provider", provider_},
                {"app",
                 {{"package", Application::identifier()},
                  {"platform", ingest.platform},
                  {"version", version_.empty() ? Application::version() : version_}}},
                {"device_id", SystemInfo::deviceUniqueIdentifier().empty() ? std::string("unknown")
                                                                           : SystemInfo::deviceUniqueIdentifier()},
                {"session", session_}}
        .dump();
}

bool EventChannel::Record(std::string_view name, const EventParameters& parameters, EventKind kind) {
    if (const std::string refusal = Refusal(name, parameters); !refusal.empty()) {
        Debug::LogError("Analytics (" + provider_ + ") >> the event " +
                        json(std::string(name.substr(0, 64))).dump(-1, ' ', false, json::error_handler_t::replace) +
                        " is dropped: " + refusal);
        return false;
    }
    json params = json::object();
    for (const auto& [key, value] : parameters) params[key] = value;
    static constexpr const char* kKinds[] = {"event", "timed", "end"};
    std::string line = json{{"seq", nextSeq_},
                            {"time", UtcStamp()},
                            {"name", name},
                            {"params", std::move(params)},
                            {"kind", kKinds[static_cast<int>(kind)]}}
                           .dump(-1, ' ', false, json::error_handler_t::replace);
    ++nextSeq_;
    if (open_ && (open_->bytes + line.size() > kMaxBatchBytes || open_->events.size() >= kMaxBatchEvents)) CutBatch();
    std::string text;
    if (!open_) {
        open_ = std::make_unique<Batch>();
        open_->id = RandomHexId();
        open_->header = ReserveHeader();
        open_->bytes = open_->header.size();
        text = open_->header + '\n';
    }
    text += line;
    text += '\n';
    writer_->Append(open_->id, std::move(text));
    open_->bytes += line.size() + 1;
    open_->events.push_back(std::move(line));
    return true;
}

void EventChannel::CutBatch() {
    if (!open_) return;
    writer_->Sync();
    ready_.push_back(std::move(*open_));
    open_.reset();
}

void EventChannel::Post(std::function<void()> action) {
    std::lock_guard lock(mailboxMutex_);
    mailbox_.push_back(std::move(action));
}

void EventChannel::DrainMailbox() {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard lock(mailboxMutex_);
        if (mailbox_.empty()) return;
        actions.swap(mailbox_);
    }
    for (auto& action : actions) action();
}

// On the writer thread: checks what an earlier run left, sets aside what cannot be sent.
void EventChannel::TakeRecovered(std::vector<SpooledBatch> found) {
    std::vector<Batch> usable;
    for (auto& spooled : found) {
        // Not through writer_: while the channel goes, the writer runs on with writer_ already empty.
        const auto path = spoolDirectory_ / (spooled.id + ".jsonl");
        std::error_code ignored;
        json header = spooled.lines.empty() ? json() : json::parse(spooled.lines.front(), nullptr, false);
        if (!IsBatchId(spooled.id) || !header.is_object() || header.value("batch_id", json()) != spooled.id) {
            const auto aside = std::filesystem::path(path).replace_extension(".damaged");
            std::filesystem::rename(path, aside, ignored);
            Debug::LogError("Analytics (" + provider_ + ") >> the spool file " + path.string() +
                            " is not a batch; set aside as " + aside.string());
            continue;
        }
        header.erase("api_key");
        header.erase("events");
        Batch batch{spooled.id, header.dump(-1, ' ', false, json::error_handler_t::replace), {}, 0};
        std::size_t damaged = 0;
        for (std::size_t index = 1; index < spooled.lines.size(); ++index) {
            if (json::accept(spooled.lines[index]))
                batch.events.push_back(std::move(spooled.lines[index]));
            else
                ++damaged;
        }
        if (damaged)
            Debug::LogError("Analytics (" + provider_ + ") >> " + std::to_string(damaged) +
                            " damaged events in the spool file " + path.string() + " are left out");
        if (batch.events.empty()) {
            std::filesystem::remove(path, ignored);
            continue;
        }
        usable.push_back(std::move(batch));
    }
    if (usable.empty()) return;
    Post([this, batches = std::move(usable)]() mutable {
        ready_.insert(ready_.begin(), std::make_move_iterator(batches.begin()), std::make_move_iterator(batches.end()));
    });
}

bool EventChannel::CanSend() {
    auto& ingest = AppState<IngestState>();
    const bool unset = ingest.url.empty();
    if (!unset && !WebRequests::Offline()) return true;
    bool& reported = unset ? ingest.reportedUnset : ingest.reportedOffline;
    if (!reported)
        Debug::Log(std::string("Analytics >> ") +
                   (unset ? "no backend address is set" : "the network is offline") +
                   ": events are kept in the spool under " +
                   spoolDirectory_.parent_path().string() + " and not sent");
    reported = true;
    return false;
}

void EventChannel::OnFrame() {
    DrainMailbox();
    if (open_ && (Time::realtimeAsDouble() - lastCutRealtime_ >= kCutSeconds ||
                  SteadyMilliseconds() - lastCutSteadyMs_ >= kCutMilliseconds)) {
        CutBatch();
        lastCutRealtime_ = Time::realtimeAsDouble();
        lastCutSteadyMs_ = SteadyMilliseconds();
    }
    if (ready_.empty() || !inFlight_.empty() || Time::realtimeAsDouble() < retryAt_ || !CanSend()) return;
    Send(ready_.front());
}

void EventChannel::OnQuit() {
    DrainMailbox();
    CutBatch();
    if (!ready_.empty() && CanSend()) {
        std::size_t sent = 0;
        for (auto& batch : ready_) {
            if (sent++ == kMaxSendsAtQuit) break;
            if (std::none_of(inFlight_.begin(), inFlight_.end(), [&](const auto& entry) { return entry.first == batch.id; }))
                Send(batch);
        }
        WebRequests::Settle(kQuitLimit);
    }
    writer_->Sync();
}

std::string EventChannel::Body(const Batch& batch) const {
    std::string body = batch.header;
    // A batch begun before the store platform was known takes the one known now.
    if (const auto& platform = AppState<IngestState>().platform; !platform.empty()) {
        json header = json::parse(batch.header, nullptr, false);
        if (header.is_object() && header["app"].is_object() && header["app"].value("platform", "").empty()) {
            header["app"]["platform"] = platform;
            body = header.dump(-1, ' ', false, json::error_handler_t::replace);
        }
    }
    body.pop_back();  // the header object's closing brace
    body += ",\"api_key\":";
    body += json(apiKey_).dump();
    body += ",\"events\":[";
    for (std::size_t index = 0; index < batch.events.size(); ++index) {
        if (index) body += ',';
        body += batch.events[index];
    }
    body += "]}";
    return body;
}

void EventChannel::Send(Batch& batch) {
    WebRequestOptions options;
    options.timeoutSeconds = kRequestSeconds;
    auto request = WebRequest::Post(AppState<IngestState>().url + "/ingest/v1/batch", Body(batch), "application/json",
                                    std::move(options));
    request.result().Then([this, alive = std::weak_ptr<bool>(alive_), id = batch.id](const AsyncResult<WebResponse>&) {
        if (!alive.expired()) OnAnswered(id);
    });
    inFlight_.emplace_back(batch.id, std::move(request));
}

void EventChannel::OnAnswered(const std::string& batchId) {
    const auto sent = std::find_if(inFlight_.begin(), inFlight_.end(), [&](const auto& entry) { return entry.first == batchId; });
    if (sent == inFlight_.end()) return;
    const long status = sent->second.responseCode();
    const std::string body = sent->second.text();
    const std::string error = sent->second.error().value_or("");
    inFlight_.erase(sent);
    if (error.empty()) {
        const json answer = json::parse(body, nullptr, false);
        if (answer.is_object() && answer.value("status", json()) == "ok") {
            Forget(batchId);
            failures_ = 0;
            retryAt_ = 0;
            return;
        }
    } else if (status == 400) {
        const json answer = json::parse(body, nullptr, false);
        const std::string reason =
            answer.is_object() && answer.contains("error") ? answer["error"].dump() : body.substr(0, 200);
        Debug::LogError("Analytics (" + provider_ + ") >> the backend refused batch " + batchId + " (" + reason +
                        "); it is dropped");
        Forget(batchId);
        return;
    }
    const double delay = std::min(kMaxRetrySeconds, static_cast<double>(1 << std::min(failures_ + 1, 6)));
    if (failures_ == 0)
        Debug::Log("Analytics (" + provider_ + ") >> batch " + batchId + " was not delivered (" +
                   (error.empty() ? "an answer without \"status\": \"ok\"" : error) +
                   "); it stays in the spool and is sent again");
    ++failures_;
    retryAt_ = Time::realtimeAsDouble() + delay;
}

void EventChannel::Forget(const std::string& batchId) {
    std::erase_if(ready_, [&](const Batch& batch) { return batch.id == batchId; });
    writer_->Remove(batchId);
}

}  // namespace engine::analytics
