// The console's HTML: every text that reaches a page passes through Escape, and the frame
// around each page is built in one place.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace backend::console {

// Text for an element's content or a quoted attribute value: markup characters escaped,
// control characters and bytes that are not UTF-8 shown as U+FFFD.
std::string Escape(std::string_view text);

// A query string ("?a=1&b=2") with each value percent-encoded; empty values are left out.
std::string Query(const std::vector<std::pair<std::string, std::string>>& parameters);

struct NavigationLink {
    std::string label, href;
    bool current = false;
};

struct PageFrame {
    std::string title;
    std::vector<NavigationLink> navigation;  // empty on the login page
    std::string csrfToken;                   // empty on the login page
};

// A whole document: head, navigation, the page's body and a logout button.
std::string RenderPage(const PageFrame& frame, const std::string& body);

// The console's style sheet, served from its own address so the pages need no inline style.
std::string_view StyleSheet();

}  // namespace backend::console
