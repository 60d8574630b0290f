// The local-notification module slot: a registered implementation shows or schedules
// notifications, drawing on the texts authored on its asset. Callers use
// Instance()->ShowNotification(...) when one is registered.
#pragma once

#include <string>
#include <vector>

#include "sdk/core/module.hpp"

namespace Tarvo::Core::Modules {

// What the schedule means is the implementation's to decide.
struct NotificationConfig {
    std::string title;
    // Alternative texts for the same notification.
    std::vector<std::string> message;
    std::string scheduleTime;
};

class Notification_Core : public Module {
public:
    static Notification_Core* Instance();
    static void SetInstance(Notification_Core* instance);

    virtual void ShowNotification(const std::string& title, const std::string& message, float time = 0) = 0;

    std::vector<NotificationConfig> notificationConfig;

protected:
    // Reads "notificationConfig": a list of {"title", "message": [...], "scheduleTime"}.
    void Deserialize(const nlohmann::json& fields) override;
};

}  // namespace Tarvo::Core::Modules
