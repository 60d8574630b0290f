#include "engine/net/download.hpp"

#include <map>

#include "engine/core/app_state.hpp"
#include "engine/net/file_sink.hpp"

namespace engine {
namespace {

// The destinations of this application's downloads, each with its sink: the network thread
// lets go of a sink once its transfer has ended, however it ended.
struct RunningDownloads {
    std::map<std::filesystem::path, std::weak_ptr<net::BodySink>> paths;
};

}  // namespace

Download Download::Start(std::string url, std::filesystem::path path, WebRequestOptions options) {
    Download download;
    download.counters_ = std::make_shared<net::DownloadCounters>();
    std::error_code ignored;
    auto& running = AppState<RunningDownloads>().paths;
    std::erase_if(running, [](const auto& entry) { return entry.second.expired(); });
    auto& claim = running[std::filesystem::absolute(path, ignored).lexically_normal()];
    if (!claim.expired()) {
        download.result_.SetError("Another download to " + path.string() + " is running");
        return download;
    }
    if (!options.timeoutSeconds) options.timeoutSeconds = WebRequestOptions::kNoTimeout;
    options.sink = std::make_shared<net::FileSink>(url, std::move(path), download.counters_);
    claim = options.sink;
    download.request_ = WebRequest::Get(std::move(url), std::move(options));
    download.result_ = download.request_->result();
    return download;
}

std::optional<std::string> Download::error() const {
    if (!result_.Failed()) return std::nullopt;
    return result_.Error();
}

long Download::responseCode() const { return request_ ? request_->responseCode() : 0; }

DownloadProgress Download::progress() const {
    DownloadProgress progress;
    progress.bytes = counters_->bytes;
    if (const auto total = counters_->total.load(); total != net::DownloadCounters::kUnknown) progress.total = total;
    return progress;
}

void Download::Abort() {
    if (request_) request_->Abort();
}

}  // namespace engine
