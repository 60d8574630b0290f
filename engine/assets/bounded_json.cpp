#include "engine/assets/bounded_json.hpp"

namespace engine {

nlohmann::json ParseBoundedJson(std::string_view text, std::string* problem, int depthLimit) {
    using Event = nlohmann::json::parse_event_t;
    bool tooDeep = false;
    // A value turned down here is skipped as the parser reads on, never built: no level of
    // the parse recurses, however deep the text goes.
    const auto withinLimit = [&](int depth, Event event, const nlohmann::json&) {
        if ((event == Event::object_start || event == Event::array_start) && depth >= depthLimit) tooDeep = true;
        return !tooDeep;
    };
    std::string why;
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text, withinLimit, false);
        if (tooDeep)
            why = "nested deeper than " + std::to_string(depthLimit) + " levels";
        else if (document.is_discarded())
            why = "not valid JSON";
    } catch (const nlohmann::json::exception& error) {  // a number past any type
        why = std::string("not valid JSON: ") + error.what();
    }
    if (why.empty()) return document;
    if (problem) *problem = why;
    return nlohmann::json(nlohmann::json::value_t::discarded);
}

}  // namespace engine
