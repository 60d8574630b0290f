// The backend service started by a test: the real storage, endpoints and HTTPS transport
// on a loopback port, with the test authority's certificate for 127.0.0.1. Its data stay in
// `dataDirectory`, so a second service on the same directory is a restart.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backend/device_digest.hpp"
#include "backend/http_server.hpp"
#include "backend/service.hpp"
#include "engine/testing/net/test_certificates.hpp"

namespace backend_test {

// What a test may change of the service it starts.
struct BackendOptions {
    backend::ServerLimits limits{};
    bool tls = true;  // false: plain HTTP, for tests that speak raw bytes
    std::vector<std::string> trustedProxies{};
    bool proxyProtocol = false;
    backend::AnalyticsQuotas quotas{};
    std::filesystem::path contentDirectory{};
};

class RunningBackend {
public:
    RunningBackend(const std::filesystem::path& dataDirectory, const engine::testing::CertificateFiles& tls,
                   backend::ServerLimits limits = {})
        : RunningBackend(dataDirectory, tls, BackendOptions{limits}) {}
    RunningBackend(const std::filesystem::path& dataDirectory, const engine::testing::CertificateFiles& tls,
                   const BackendOptions& options)
        : tls_(options.tls),
          storage_(backend::OpenSqliteStorage(dataDirectory)),
          server_(
              Settings(tls, options),
              [this](const backend::Request& request, backend::HttpServer::Reply reply) {
                  service_->Handle(request, std::move(reply));
              },
              // Every request passes here first, whichever of the two answers it.
              [this](const backend::Request& request) {
                  {
                      std::lock_guard lock(receivedLock_);
                      received_.push_back(request);
                  }
                  return service_->AnswerAtOnce(request);
              }) {
        backend::ServiceSettings settings{BaseUrl(), backend::LoadDeviceSalt(dataDirectory)};
        settings.quotas = options.quotas;
        settings.contentDirectory = options.contentDirectory;
        service_ = std::make_unique<backend::Service>(*storage_, settings);
        thread_ = std::thread([this] { server_.Run(false); });
    }
    ~RunningBackend() {
        server_.Stop();
        thread_.join();
    }
    RunningBackend(const RunningBackend&) = delete;
    RunningBackend& operator=(const RunningBackend&) = delete;

    std::string BaseUrl() const {
        return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(server_.Port());
    }
    std::uint16_t Port() const { return server_.Port(); }
    backend::HttpServer& server() { return server_; }
    backend::Service& service() { return *service_; }
    std::string Url(std::string_view path) const { return BaseUrl() + std::string(path); }
    backend::Storage& storage() { return *storage_; }
    // Every request the service was sent, in order.
    std::vector<backend::Request> Received() const {
        std::lock_guard lock(receivedLock_);
        return received_;
    }

private:
    static backend::ServerSettings Settings(const engine::testing::CertificateFiles& tls,
                                            const BackendOptions& options) {
        backend::ServerSettings settings;
        if (options.tls) settings.tls = std::make_pair(tls.certificate, tls.key);
        settings.limits = options.limits;
        settings.ioThreads = 2;
        settings.workers = 2;
        settings.trustedProxies = options.trustedProxies;
        settings.proxyProtocol = options.proxyProtocol;
        return settings;
    }

    bool tls_;
    mutable std::mutex receivedLock_;
    std::vector<backend::Request> received_;
    std::unique_ptr<backend::Storage> storage_;
    std::unique_ptr<backend::Service> service_;
    backend::HttpServer server_;
    std::thread thread_;
};

}  // namespace backend_test
