#include "sdk/core/notification_core.hpp"

#include <nlohmann/json.hpp>

#include "sdk/core/module_slot.hpp"

namespace Tarvo::Core::Modules {
Notification_Core* Notification_Core::Instance() { return ModuleSlot<Notification_Core>::Get(); }

void Notification_Core::SetInstance(Notification_Core* instance) { ModuleSlot<Notification_Core>::Set(instance); }

// A malformed entry throws, so the asset fails to load with a message naming it.
void Notification_Core::Deserialize(const nlohmann::json& fields) {
    Module::Deserialize(fields);
    const auto list = fields.find("notificationConfig");
    // An asset without the list keeps the entries it already has, while a present but empty list
    // clears them.
    if (list == fields.end()) return;
    // Cleared before reading, so a second load replaces the entries instead of appending to them.
    // A key missing from an entry leaves that field empty.
    notificationConfig.clear();
    for (const auto& entry : list->get<std::vector<nlohmann::json>>()) {
        NotificationConfig config;
        config.title = entry.value("title", config.title);
        config.message = entry.value("message", config.message);
        config.scheduleTime = entry.value("scheduleTime", config.scheduleTime);
        notificationConfig.push_back(std::move(config));
    }
}

}  // namespace Tarvo::Core::Modules
