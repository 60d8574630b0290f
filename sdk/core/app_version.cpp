#include "sdk/core/app_version.hpp"

#include "engine/core/application.hpp"
#include "engine/ui/text.hpp"

namespace Tarvo::Core {

// The engine has one text label type, so there is no other label kind to look for.
engine::Text* VersionLabel(engine::GameObject& object) { return object.GetComponent<engine::Text>(); }

void AppVersion::Awake() {
    if (auto* label = VersionLabel(*gameObject())) label->text = engine::Application::version();
}

}  // namespace Tarvo::Core
