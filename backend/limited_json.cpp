#include "backend/limited_json.hpp"

namespace backend {
namespace {

using nlohmann::json;

// Counts depth and stops at the first level past the limit; keeps nothing it reads.
class DepthCheck final : public nlohmann::json_sax<json> {
public:
    explicit DepthCheck(std::size_t limit) : limit_(limit) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return Enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return Leave(); }
    bool start_array(std::size_t) override { return Enter(); }
    bool end_array() override { return Leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        problem_ = std::string("not JSON: ") + error.what();
        return false;
    }

    const std::optional<std::string>& problem() const { return problem_; }

private:
    bool Enter() {
        if (++depth_ <= limit_) return true;
        problem_ = "JSON nested deeper than the limit of " + std::to_string(limit_) + " levels";
        return false;
    }
    bool Leave() {
        --depth_;
        return true;
    }

    std::size_t limit_;
    std::size_t depth_ = 0;
    std::optional<std::string> problem_;
};

}  // namespace

std::optional<std::string> JsonProblem(std::string_view text, std::size_t depthLimit) {
    DepthCheck check(depthLimit);
    if (json::sax_parse(text, &check)) return std::nullopt;
    return check.problem() ? check.problem() : std::optional<std::string>("not JSON");
}

LimitedJson ParseLimitedJson(std::string_view text, std::size_t depthLimit) {
    if (auto problem = JsonProblem(text, depthLimit)) return {std::nullopt, std::move(*problem)};
    return {json::parse(text), {}};
}

}  // namespace backend
