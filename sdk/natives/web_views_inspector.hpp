// The web views as a driver script reaches them: "TarvoWebView.*" and "TarvoWebViewActivity.*".
#pragma once

namespace engine {
class Component;
}

namespace Tarvo::WebView {

void RegisterWebViewsWithInspector(engine::Component& owner);

}  // namespace Tarvo::WebView
