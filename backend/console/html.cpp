#include "backend/console/html.hpp"

#include <cctype>
#include <cstdint>

namespace backend::console {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, point = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, point = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, point = lead & 0x07;
    else
        return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    if (overlong || surrogate || point > 0x10FFFF) return 0;
    return length;
}

}  // namespace

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    while (!text.empty()) {
        const std::size_t length = Utf8Length(text);
        if (length == 0) {
            out += kReplacement;
            text.remove_prefix(1);
            continue;
        }
        if (length > 1) {
            out.append(text.substr(0, length));
            text.remove_prefix(length);
            continue;
        }
        const char c = text.front();
        text.remove_prefix(1);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '\n':
            case '\t':
                out += c;
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    out += kReplacement;
                else
                    out += c;
        }
    }
    return out;
}

std::string Query(const std::vector<std::pair<std::string, std::string>>& parameters) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string query;
    for (const auto& [name, value] : parameters) {
        if (value.empty()) continue;
        query += query.empty() ? '?' : '&';
        query += name;
        query += '=';
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
                query += c;
            } else {
                query += '%';
                query += kHex[byte >> 4];
                query += kHex[byte & 0x0F];
            }
        }
    }
    return query;
}

std::string RenderPage(const PageFrame& frame, const std::string& body) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<meta name=\"referrer\" content=\"no-referrer\">"
        "<link rel=\"stylesheet\" href=\"/console/style.css\"><title>" +
        Escape(frame.title) + " · tarvo-backend console</title></head><body><header><strong>tarvo-backend</strong>";
    if (!frame.navigation.empty()) {
        page += "<nav>";
        for (const auto& link : frame.navigation)
            page += "<a href=\"" + Escape(link.href) + "\"" + (link.current ? " aria-current=\"page\"" : "") + ">" +
                    Escape(link.label) + "</a>";
        page += "</nav>";
    }
    if (!frame.csrfToken.empty())
        page +=
            "<form method=\"post\" action=\"/console/logout\" class=\"logout\"><input type=\"hidden\" name=\"csrf\" "
            "value=\"" +
            Escape(frame.csrfToken) + "\"><button type=\"submit\">Log out</button></form>";
    page += "</header><main><h1>" + Escape(frame.title) + "</h1>" + body + "</main></body></html>\n";
    return page;
}

std::string_view StyleSheet() {
    return R"(*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,sans-serif;color:#1d2330;background:#f4f5f8}
header{display:flex;flex-wrap:wrap;align-items:center;gap:.5rem 1rem;padding:.6rem 1rem;background:#1d2330;color:#fff}
header nav{display:flex;flex-wrap:wrap;gap:.25rem .9rem;flex:1}
header a{color:#cfd8ff;text-decoration:none}
header a[aria-current]{color:#fff;font-weight:600;border-bottom:2px solid #8fa4ff}
.logout button{background:none;border:1px solid #8fa4ff;color:#fff;border-radius:4px;padding:.2rem .6rem}
main{max-width:72rem;margin:0 auto;padding:1rem}
h1{font-size:1.4rem;margin:.2rem 0 1rem}
h2{font-size:1.1rem;margin:1.5rem 0 .5rem}
section,.card{background:#fff;border-radius:8px;padding:.8rem 1rem;margin:0 0 1rem;box-shadow:0 1px 2px #0001}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(18rem,1fr));gap:1rem;margin-bottom:1rem}
.charts figure{margin:0;background:#fff;border-radius:8px;padding:.6rem;box-shadow:0 1px 2px #0001}
figcaption{font-weight:600;margin-bottom:.3rem}
svg{width:100%;height:auto;display:block}
.scroll{overflow-x:auto}
table{border-collapse:collapse;width:100%;font-size:.9rem}
th,td{text-align:left;padding:.3rem .5rem;border-bottom:1px solid #e3e6ee;vertical-align:top;overflow-wrap:break-word}
th{white-space:nowrap}
td code{overflow-wrap:anywhere}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
form.filters{display:flex;flex-wrap:wrap;gap:.5rem;align-items:end;margin-bottom:1rem}
label{display:flex;flex-direction:column;font-size:.85rem;gap:.15rem}
input,select,textarea,button{font:inherit}
input,select{padding:.3rem;min-width:8rem}
textarea{width:100%;min-height:14rem;font-family:ui-monospace,monospace;font-size:.85rem}
button{padding:.35rem .9rem;border-radius:4px;border:1px solid #4057c9;background:#4057c9;color:#fff}
.error{background:#fde8e8;color:#8a1c1c;border-left:4px solid #c92a2a;padding:.6rem .8rem;margin:0 0 1rem}
.notice{background:#e6f4ea;color:#1e5b2c;border-left:4px solid #2f9e44;padding:.6rem .8rem;margin:0 0 1rem}
.muted{color:#667}
code{overflow-wrap:break-word}
.login{max-width:24rem;margin:3rem auto}
.login input{width:100%}
)";
}

}  // namespace backend::console
