/*
 * On waking, writes "#" and the shortened build version into the label, or "#" alone when there is
 * no version.
 */
#include "sdk/remote/remote_content_build_version.hpp"

#include <string>

#include "engine/ui/text.hpp"
#include "sdk/core/app_version.hpp"
#include "sdk/remote/remote_content_core.hpp"

namespace Tarvo::Core {

void RemoteContentBuildVersion::Awake() {
    if (auto* label = VersionLabel(*gameObject()))
        label->text = std::string("#").append(Modules::RemoteContent_Core::GetBuildVersion().value_or(""));
}

}  // namespace Tarvo::Core
