// Delivery of one analytics provider's events to the backend's ingest endpoint, shared by
// the engine's analytics service and the Flurry client. Events are grouped into a session
// per run and into batches; each batch is spooled under DATA/analytics/PROVIDER until the
// backend acknowledges it, so nothing is lost offline, on a failure or when the process is
// killed, and a batch is sent again with the same identifier until it is stored. Batches
// go out at least every 5 s of real time and on the quit path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/frame_phases.hpp"
#include "engine/net/web_request.hpp"

namespace engine::analytics {

using EventParameters = std::vector<std::pair<std::string, std::string>>;

// "event": a plain event; "timed": the start of a timed event; "end": its end.
enum class EventKind { Event, Timed, End };

// Where every channel of the application delivers: the backend's base address (https, or
// http to this machine; empty: none, the events stay spooled) and the store platform's
// name sent with each batch. Set it before the first event.
void UseIngest(std::string backendUrl, std::string storePlatform);

class SpoolWriter;
struct SpooledBatch;

class EventChannel {
public:
    // `provider` ("flurry", "engine") names the channel on the wire and its spool folder.
    // Batches spooled by an earlier run are picked up and sent first.
    explicit EventChannel(std::string provider);
    ~EventChannel();
    EventChannel(const EventChannel&) = delete;
    EventChannel& operator=(const EventChannel&) = delete;

    // Sent with every batch of this run, resent ones included.
    void SetApiKey(std::string key);
    // The application's version in batches made from now on; the application's own by default.
    void SetAppVersion(std::string version);
    // Spools the event within the frame; false (and an error line) for an event too large
    // to send, which is dropped.
    bool Record(std::string_view name, const EventParameters& parameters, EventKind kind);

    const std::string& session() const { return session_; }
    // Batches made and not yet acknowledged, the open one included.
    std::size_t PendingBatches() const;
    // Ends the open batch now (the 5 s tick and the quit path do it by themselves).
    void CutBatch();

private:
    struct Batch {
        std::string id;
        std::string header;  // the batch's members but the key and the events, as one JSON object
        std::vector<std::string> events;
        std::size_t bytes = 0;
    };
    void OnFrame();
    void OnQuit();
    void TakeRecovered(std::vector<SpooledBatch> found);
    void DrainMailbox();
    void Post(std::function<void()> action);
    bool CanSend();
    void Send(Batch& batch);
    void OnAnswered(const std::string& batchId);
    void Forget(const std::string& batchId);
    std::string Body(const Batch& batch) const;
    std::string ReserveHeader();

    std::string provider_;
    std::string apiKey_;
    std::string version_;
    std::string session_;
    std::int64_t nextSeq_ = 1;
    std::filesystem::path spoolDirectory_;
    std::unique_ptr<SpoolWriter> writer_;
    std::unique_ptr<Batch> open_;
    std::deque<Batch> ready_;
    std::vector<std::pair<std::string, WebRequest>> inFlight_;
    int failures_ = 0;
    double retryAt_ = 0;
    double lastCutRealtime_ = 0;
    std::int64_t lastCutSteadyMs_ = 0;
    FrameServiceToken frameToken_ = 0;
    FrameServiceToken quitToken_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Work from the writer thread, run on the main thread at the next frame.
    std::mutex mailboxMutex_;
    std::vector<std::function<void()>> mailbox_;
};

}  // namespace engine::analytics
