// Keeps a process's copy of the stored configuration documents current: a thread waits on the
// storage's change signal (PostgreSQL's LISTEN, SQLite's change counter) and reads every
// document again after each change that any process commits. While it cannot tell (the
// database unreachable, the signal's connection lost) it reports none, so its user goes back to
// the storage for every answer until the signal is back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/storage.hpp"

namespace backend {

// What a storage gives a watch: a connection of the watch's own, how to read every document
// through it and how to wait for a change. Each call may throw, saying why; the watch then
// opens it again.
class ConfigSignal {
public:
    virtual ~ConfigSignal() = default;
    // (Re)connects and starts listening; every change committed after it returns is signalled.
    virtual void Open() = 0;
    virtual std::vector<StoredConfig> Read() = 0;
    // Waits up to `limit` for a change or for `wake` (an eventfd) to be readable; true for a
    // change. Throws when the signal is lost (a dead connection, a database removed).
    virtual bool WaitForChange(int wake, std::chrono::milliseconds limit) = 0;
};

class ConfigWatchers;

class ConfigWatch {
public:
    ConfigWatch(std::unique_ptr<ConfigSignal> signal, ConfigsSeen seen, std::weak_ptr<ConfigWatchers> owner);
    ~ConfigWatch();
    ConfigWatch(const ConfigWatch&) = delete;
    ConfigWatch& operator=(const ConfigWatch&) = delete;

    // Reads every document again now and waits (a few seconds at most) until `seen` has them:
    // a write of this process is answered from the copy once its call returns.
    void Refresh();

private:
    void Loop();
    // Waits on the wake eventfd up to `limit`; false once stopping.
    bool Pause(std::chrono::milliseconds limit);
    void Wake();
    void Publish();

    std::unique_ptr<ConfigSignal> signal_;
    ConfigsSeen seen_;
    std::weak_ptr<ConfigWatchers> owner_;
    int wake_ = -1;
    std::mutex lock_;
    std::condition_variable refreshed_;
    bool stopping_ = false, current_ = false;
    std::uint64_t asked_ = 0, done_ = 0;
    std::thread thread_;  // last: started once the rest is ready
};

// A storage's running watches, so that its own writes refresh them at once.
class ConfigWatchers : public std::enable_shared_from_this<ConfigWatchers> {
public:
    std::unique_ptr<ConfigWatch> Start(std::unique_ptr<ConfigSignal> signal, ConfigsSeen seen);
    void RefreshAll();

private:
    friend class ConfigWatch;
    void Remove(ConfigWatch* watch);

    std::mutex lock_;
    std::vector<ConfigWatch*> watches_;
};

}  // namespace backend
