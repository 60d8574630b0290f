#include "sdk/core/app_version.hpp"

#include "engine/core/application.hpp"
#include "engine/ui/text.hpp"

namespace Tarvo::Core {

// The engine has one text label type, so there is no other label kind to look for.
void AppVersion::Awake() {
    if (auto* label = gameObject()->GetComponent<engine::Text>()) label->text = engine::Application::version();
}

}  // namespace Tarvo::Core
