// The backend's endpoints, apart from the transport: pre-configuration, the advertising and
// house-advert configurations, the editor configuration behind a bearer token, and the
// analytics sessions, with liveness and readiness. Every request is answered, and journaled
// unless it is a health check; nothing here throws. Handle is safe from several threads.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "backend/answer.hpp"
#include "backend/ingest.hpp"
#include "backend/quota.hpp"
#include "backend/storage.hpp"

namespace backend {

struct ServiceSettings {
    // The base address at which clients reach this service ("https://127.0.0.1:8443"); the
    // configuration addresses of the pre-configuration answer point back at it.
    std::string publicUrl;
    // The installation's secret under which device identifiers are digested before they are
    // stored (LoadDeviceSalt); the analytics endpoints refuse to store without it.
    std::string deviceSalt;
    // Off when a load balancer's access log keeps the record instead.
    bool journal = true;
    AnalyticsQuotas quotas{};
    IngestQuotas ingestQuotas{};
    // The downloadable content served under /content/ (ContentDirectory); none when empty.
    std::filesystem::path contentDirectory{};
    // Answers the configuration documents from a copy kept current by the storage's change
    // signal; off, every answer reads the storage (a command that answers once).
    bool watchConfig = true;
};

class BatchCommitter;
class JournalWriter;
namespace console {
class Console;
}

class Service {
public:
    Service(Storage& storage, ServiceSettings settings);
    ~Service();  // writes what is still queued for the journal

    using Reply = std::function<void(Answer)>;
    // Answers through `reply`, once: before it returns, or for an event batch once the
    // transaction that stores it with others has committed, on the thread that committed it.
    void Handle(const Request& request, Reply reply);
    // The same, waiting for the answer.
    Answer Handle(const Request& request);
    // What can be answered without the storage, at once: liveness, and the configuration
    // documents while their copy in memory is current (journaled as Handle does); none for the
    // rest.
    std::optional<Answer> AnswerAtOnce(const Request& request);
    // Waits until every request handled so far is in the journal.
    void FlushJournal();

    // What an application receives for `kind` when the studio has set nothing, with the
    // studio's document (if any) laid over it.
    std::string DocumentFor(const AppKey& app, ConfigKind kind);
    // What an application receives for `kind` when the studio has set nothing.
    std::string BuiltInDocument(const AppKey& app, ConfigKind kind) const;

private:
    // The answer for each stored document, by AnswerKey.
    using ConfigAnswers = std::unordered_map<std::string, std::string>;
    struct BuiltAnswer {
        std::optional<std::string> studioDocument;
        std::string answer;
    };
    static constexpr std::size_t kBuiltAnswersKept = 4096;

    std::string BuildDocument(const AppKey& app, ConfigKind kind, const std::optional<std::string>& stored) const;
    // From `answers` when there are some, else from the storage.
    std::string DocumentFor(const AppKey& app, ConfigKind kind, const ConfigAnswers* answers);
    void SeeConfigs(const std::optional<std::vector<StoredConfig>>& configs);
    std::shared_ptr<const ConfigAnswers> CurrentAnswers();
    void HandleWith(const Request& request, const ConfigAnswers* answers, const Reply& reply);
    Answer Route(const Request& request, JournalEntry& journal, const ConfigAnswers* answers);
    Answer FormEndpoint(const Request& request, JournalEntry& journal, ConfigKind kind, const ConfigAnswers* answers);
    Answer EditorConfig(const Request& request, std::string_view rest, const ConfigAnswers* answers);
    Answer Analytics(const Request& request, JournalEntry& journal, std::string_view query);
    void Ingest(const Request& request, JournalEntry journal, const Reply& reply);
    // The batch the request carries with its charges, or the answer refusing it.
    std::variant<ChargedBatch, Answer> ReadBatch(const Request& request, JournalEntry& journal) const;
    void Finish(JournalEntry journal, const Reply& reply, Answer answer);
    Answer Readiness(const Request& request);

    Storage& storage_;
    ServiceSettings settings_;
    std::unique_ptr<JournalWriter> journal_;
    std::unique_ptr<BatchCommitter> batches_;
    std::mutex builtLock_;
    std::unordered_map<std::string, BuiltAnswer> built_;
    std::unique_ptr<console::Console> console_;
    // The built-in answers that depend on nothing but the settings, by kind.
    std::string builtInAnswers_[3];
    std::mutex answersLock_;
    std::shared_ptr<const ConfigAnswers> answers_;  // none: not known to be current
    std::unique_ptr<ConfigWatch> configWatch_;      // last: stops before the rest goes
};

// The store platform's name for the platform code of an editor-configuration path.
std::optional<std::string> PlatformForCode(std::string_view code);

}  // namespace backend
