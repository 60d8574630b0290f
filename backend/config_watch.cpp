#include "backend/config_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "backend/utc_time.hpp"

namespace backend {
namespace {

using namespace std::chrono_literals;

// How long the signal may stay quiet before the watch makes sure it is still there.
constexpr auto kQuietCheck = 5s;
constexpr auto kFirstRetry = 100ms;
constexpr auto kLastRetry = 2s;
// A write's refresh never holds its caller longer than this.
constexpr auto kRefreshLimit = 5s;

void Log(const std::string& text) {
    const std::string line = NowUtc() + " configuration: " + text + "\n";
    std::cerr.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace

ConfigWatch::ConfigWatch(std::unique_ptr<ConfigSignal> signal, ConfigsSeen seen, std::weak_ptr<ConfigWatchers> owner)
    : signal_(std::move(signal)), seen_(std::move(seen)), owner_(std::move(owner)),
      wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wake_ < 0) throw std::runtime_error("configuration watch: no eventfd");
    thread_ = std::thread([this] { Loop(); });
}

ConfigWatch::~ConfigWatch() {
    if (const auto owner = owner_.lock()) owner->Remove(this);
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    refreshed_.notify_all();
    Wake();
    thread_.join();
    close(wake_);
}

void ConfigWatch::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_, &one, sizeof one);
}

bool ConfigWatch::Pause(std::chrono::milliseconds limit) {
    pollfd wait{wake_, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(limit.count()));
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
    std::lock_guard lock(lock_);
    return !stopping_;
}

void ConfigWatch::Refresh() {
    std::unique_lock lock(lock_);
    const auto ticket = ++asked_;  // even unanswered: a copy being read now must not be published
    if (!current_ || stopping_) return;  // answers come from the storage meanwhile
    Wake();
    refreshed_.wait_for(lock, kRefreshLimit, [&] { return done_ >= ticket || !current_ || stopping_; });
}

void ConfigWatch::Publish() {
    for (;;) {
        std::uint64_t asked;
        {
            std::lock_guard lock(lock_);
            asked = asked_;
        }
        auto configs = signal_->Read();
        {
            // Under the lock a write's Refresh either comes before (and the copy, read before the
            // write, is read again) or after (and waits for the next copy): answers never go back.
            std::lock_guard lock(lock_);
            if (asked_ != asked && !stopping_) continue;
            seen_(std::move(configs));
            current_ = true;
            done_ = asked;
        }
        refreshed_.notify_all();
        return;
    }
}

void ConfigWatch::Loop() {
    auto retry = std::chrono::milliseconds(kFirstRetry);
    bool lost = false;
    for (;;) {
        try {
            signal_->Open();
            Publish();
            if (lost) Log("change signal back; answering from memory again");
            lost = false;
            retry = kFirstRetry;
            for (;;) {
                const bool changed = signal_->WaitForChange(wake_, kQuietCheck);
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(wake_, &count, sizeof count);
                bool asked;
                {
                    std::lock_guard lock(lock_);
                    if (stopping_) return;
                    asked = asked_ > done_;
                }
                if (changed || asked) Publish();
            }
        } catch (const std::exception& error) {
            {
                std::lock_guard lock(lock_);
                current_ = false;
            }
            refreshed_.notify_all();
            seen_(std::nullopt);
            if (!lost) Log(std::string("answering from the storage until its change signal is back: ") + error.what());
            lost = true;
            if (!Pause(retry)) return;
            retry = std::min<std::chrono::milliseconds>(retry * 2, kLastRetry);
        }
    }
}

std::unique_ptr<ConfigWatch> ConfigWatchers::Start(std::unique_ptr<ConfigSignal> signal, ConfigsSeen seen) {
    auto watch = std::make_unique<ConfigWatch>(std::move(signal), std::move(seen), weak_from_this());
    std::lock_guard lock(lock_);
    watches_.push_back(watch.get());
    return watch;
}

void ConfigWatchers::RefreshAll() {
    std::lock_guard lock(lock_);
    for (auto* watch : watches_) watch->Refresh();
}

void ConfigWatchers::Remove(ConfigWatch* watch) {
    std::lock_guard lock(lock_);
    std::erase(watches_, watch);
}

}  // namespace backend
