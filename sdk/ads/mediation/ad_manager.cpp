#include "sdk/ads/mediation/ad_manager.hpp"

#include <fmt/format.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "engine/assets/bounded_json.hpp"
#include "engine/core/log.hpp"
#include "engine/prefs/preference_store.hpp"
#include "sdk/ads/mediation/ad_delegate_multiplexer.hpp"
#include "sdk/ads/mediation/mediation_debugger.hpp"
#include "sdk/core/tarvo_manager.hpp"
#include "sdk/data/cindra_utils.hpp"

namespace Tarvo::Ads {
namespace {

using nlohmann::json;

// The stored copy: a text that does not parse, or is not an object, is no copy.
std::optional<json> ReadStoredConfig() {
    const std::string text = engine::PlayerPrefs::GetString(AdManager::kStoredConfigKey);
    if (text.empty()) return std::nullopt;
    json stored = engine::ParseBoundedJson(text);
    if (stored.is_discarded() || !stored.is_object()) return std::nullopt;
    return stored;
}

// An absent "version" is a value of its own; numbers compare by value (2 equals 2.0).
bool SameVersion(const json& fetched, const json& stored) {
    const auto a = fetched.find("version");
    const auto b = stored.find("version");
    if (a == fetched.end() || b == stored.end()) return a == fetched.end() && b == stored.end();
    return *a == *b;
}

void Store(const json& document) {
    engine::PlayerPrefs::SetString(AdManager::kStoredConfigKey, document.dump());
    // Committed off the frame thread; a crash before then keeps the previous copy whole.
    engine::PlayerPrefs::SaveInBackground();
}

// A placement's member: an array of entries, or an object whose member values are entries.
void AppendEntries(const json& document, const char* key, std::vector<AdDelegateMetadata>& order) {
    const auto member = document.find(key);
    if (member == document.end() || !(member->is_array() || member->is_object())) return;
    for (const auto& child : *member) order.emplace_back(child, key);
}

}  // namespace

std::string_view Name(AdManager::ConfigSource source) {
    switch (source) {
        case AdManager::ConfigSource::Pending:
            return "(none)";
        case AdManager::ConfigSource::Fetched:
            return "fetched";
        case AdManager::ConfigSource::Stored:
            return "stored";
        case AdManager::ConfigSource::Defaults:
            return "defaults";
    }
    return "(none)";
}

std::string_view Name(AdManager::Type type) { return type == AdManager::Type::Rewarded ? "Rewarded" : "Interstitial"; }

void AdManager::Deserialize(const nlohmann::json& fields) {
    Ads_Core::Deserialize(fields);
    if (const auto networks = fields.find("AdNetworks"); networks != fields.end()) {
        if (!networks->is_array()) engine::Debug::LogError(name + ": AdNetworks must be a list of network asset paths");
        AdNetworks = AdNetwork::LoadListed(*networks, name);
    }
    if (const auto limit = fields.find("loadTimeLimit"); limit != fields.end()) {
        if (limit->is_number() && limit->get<double>() > 0 && limit->get<double>() <= 86'400)
            loadTimeLimit = limit->get<float>();
        else
            engine::Debug::LogError(name +
                                    ": loadTimeLimit must be a number of seconds above 0, at most 86400; keeping " +
                                    fmt::format("{}", loadTimeLimit));
    }
}

void AdManager::Init(TarvoManager& manager) {
    Module::Init(manager);
    RegisterMediationInspection(manager, *this);
    if (TarvoManager::IsTV() || TarvoManager::IsWindows()) return;
    SetInstance(this);
    for (const auto& entry : AdNetworks) {
        auto* network = entry.Get();
        if (!network) continue;
        try {
            network->Init(*this);
        } catch (const std::exception& error) {
            engine::Debug::LogError(
                fmt::format("Failed to initialize {0} ad network: {1}", network->networkName, error.what()));
        }
    }
    Core::Utils::CindraUtils::GetAdConfig([self = engine::Ref<AdManager>(this)](const json* document) {
        auto* module = self.Get();
        if (!module) return;
        module->InitializeNetworkOrder(document);
        InitInterstitialAds();
        InitRewardedAds();
        InitBannerAds();
    });
}

void AdManager::InitializeNetworkOrder(const json* fetched) {
    if (fetched && !fetched->is_object()) {
        // Its "version" and members would be read from whatever it is.
        engine::Debug::LogError("AdManager >> The advertising configuration is not a JSON object (" +
                                std::string(fetched->type_name()) + "); it is not used");
        fetched = nullptr;
    }
    const std::optional<json> stored = ReadStoredConfig();
    const json* document = fetched;
    if (!fetched) {
        if (!stored) {
            configSource_ = ConfigSource::Defaults;
            return;
        }
        document = &*stored;
        configSource_ = ConfigSource::Stored;
    } else {
        if (!stored || !SameVersion(*fetched, *stored)) Store(*fetched);
        configSource_ = ConfigSource::Fetched;
    }
    const auto version = document->find("version");
    configVersion_ = version == document->end() ? std::nullopt : std::optional<std::string>(version->dump());
    std::vector<AdDelegateMetadata> order;
    for (const char* key : Placements) AppendEntries(*document, key, order);
    _adDelegateOrder = std::move(order);
}

std::shared_ptr<AdDelegateMultiplexer> AdManager::BuildWaterfall(Type type) {
    const bool rewarded = type == Type::Rewarded;
    const std::string wanted = rewarded ? "rewarded" : "interstitial";
    std::vector<std::shared_ptr<Core::Ads::AdDelegate>> delegates;
    for (const auto& entry : AdNetworks) {
        auto* network = entry.Get();
        if (!network) continue;
        const auto create = [&](const AdDelegateMetadata* metadata) {
            delegates.push_back(rewarded ? network->CreateRewardedDelegate(metadata)
                                         : network->CreateInterstitialDelegate(metadata));
        };
        if (!_adDelegateOrder) {
            create(nullptr);
            continue;
        }
        for (const auto& metadata : *_adDelegateOrder)
            if (metadata.network == network->networkName && metadata.type == wanted) create(&metadata);
    }
    return std::make_shared<AdDelegateMultiplexer>(type, std::move(delegates), loadTimeLimit);
}

void AdManager::InitInterstitial() {
    auto waterfall = BuildWaterfall(Type::Interstitial);
    SetInterstitial(waterfall);
    waterfall->LoadAd();
}

void AdManager::InitRewarded() {
    auto waterfall = BuildWaterfall(Type::Rewarded);
    SetRewardedAd(waterfall);
    waterfall->LoadAd();
}

void AdManager::InitBanner() {
    for (const auto& entry : AdNetworks)
        if (auto* network = entry.Get()) network->CreateBannerDelegates();
}

std::shared_ptr<AdDelegateMultiplexer> AdManager::Waterfall(Type type) {
    if (!dynamic_cast<AdManager*>(Instance())) return nullptr;
    return std::dynamic_pointer_cast<AdDelegateMultiplexer>(type == Type::Rewarded ? RewardedAd() : Interstitial());
}

}  // namespace Tarvo::Ads
