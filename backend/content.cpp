#include "backend/content.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "backend/utc_time.hpp"

namespace backend {
namespace {

namespace fs = std::filesystem;

std::string SystemError() { return std::strerror(errno); }

// Size and modification time in nanoseconds: `content add` always writes a new file, so the
// pair changes whenever the bytes may have.
std::string EtagOf(const struct stat& status) {
    char text[64];
    const auto nanoseconds = static_cast<unsigned long long>(status.st_mtim.tv_sec) * 1000000000ull +
                             static_cast<unsigned long long>(status.st_mtim.tv_nsec);
    std::snprintf(text, sizeof text, "\"%llx-%llx\"", static_cast<unsigned long long>(status.st_size), nanoseconds);
    return text;
}

std::string HttpDate(std::time_t when) {
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::string ContentType(std::string_view name) {
    std::string extension(name.substr(std::min(name.size(), name.rfind('.'))));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".mp4") return "video/mp4";
    if (extension == ".png") return "image/png";
    if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
    if (extension == ".gif") return "image/gif";
    if (extension == ".json") return "application/json";
    if (extension == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

enum class RangeKind { Whole, Part, Unsatisfiable };

// One range of "bytes=FIRST-[LAST]" or "bytes=-SUFFIX". Several ranges, another unit or a
// malformed one: the whole file, as a server may answer any Range.
RangeKind ParseRange(std::string_view header, std::uint64_t size, ByteRange& range) {
    header = Trim(header);
    if (!header.starts_with("bytes=")) return RangeKind::Whole;
    const auto spec = Trim(header.substr(6));
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return RangeKind::Whole;
    const auto firstText = Trim(spec.substr(0, dash));
    const auto lastText = Trim(spec.substr(dash + 1));
    if (firstText.empty()) {
        const auto suffix = Number(lastText);
        if (!suffix) return RangeKind::Whole;
        if (*suffix == 0 || size == 0) return RangeKind::Unsatisfiable;
        range = {size - std::min(*suffix, size), size - 1};
        return RangeKind::Part;
    }
    const auto first = Number(firstText);
    const auto last = lastText.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : Number(lastText);
    if (!first || !last || *last < *first) return RangeKind::Whole;
    if (*first >= size) return RangeKind::Unsatisfiable;
    range = {*first, std::min(*last, size - 1)};
    return RangeKind::Part;
}

// Weak comparison, as If-None-Match asks.
bool MatchesAny(std::string_view list, const std::string& etag) {
    if (Trim(list) == "*") return true;
    while (!list.empty()) {
        const auto comma = list.find(',');
        auto tag = Trim(list.substr(0, comma));
        if (tag.starts_with("W/")) tag.remove_prefix(2);
        if (tag == etag) return true;
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return false;
}

void SyncDirectory(const fs::path& directory) {
    if (const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

ContentItem ItemOf(std::string name, const struct stat& status) {
    return {std::move(name), static_cast<std::uint64_t>(status.st_size), EtagOf(status),
            UtcStamp(std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec))};
}

}  // namespace

bool IsContentName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

fs::path ContentDirectory(const fs::path& dataDirectory) { return dataDirectory / "content"; }

ContentStore::ContentStore(fs::path directory) : directory_(std::move(directory)) {}

ContentItem ContentStore::Add(const fs::path& file, const std::string& name) {
    if (!IsContentName(name))
        throw std::runtime_error("not a content name: \"" + name +
                                 "\" (letters, digits, '.', '_' and '-', not starting with '.')");
    const int source = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throw std::runtime_error("cannot read " + file.string() + ": " + SystemError());
    const OpenFile sourceFile(source);
    struct stat status {};
    if (fstat(source, &status) != 0 || !S_ISREG(status.st_mode))
        throw std::runtime_error(file.string() + " is not a file");
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error) throw std::runtime_error("cannot make " + directory_.string() + ": " + error.message());
    // Written aside under a name that is never served, then moved in at once.
    std::string temporary = (directory_ / ".adding-XXXXXX").string();
    const int target = mkstemp(temporary.data());
    if (target < 0) throw std::runtime_error("cannot write in " + directory_.string() + ": " + SystemError());
    const OpenFile targetFile(target);
    const auto fail = [&](const std::string& what) {
        const std::string problem = what + ": " + SystemError();
        unlink(temporary.c_str());
        throw std::runtime_error(problem);
    };
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail("cannot read " + file.string());
        if (got == 0) break;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t wrote = write(target, buffer.data() + sent, static_cast<std::size_t>(got - sent));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) fail("cannot write " + temporary);
            sent += wrote;
        }
    }
    if (fchmod(target, 0644) != 0 || fsync(target) != 0) fail("cannot write " + temporary);
    if (rename(temporary.c_str(), (directory_ / name).c_str()) != 0) fail("cannot add " + name);
    SyncDirectory(directory_);
    struct stat added {};
    fstat(target, &added);
    return ItemOf(name, added);
}

std::vector<ContentItem> ContentStore::List() const {
    std::vector<ContentItem> items;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory_, error)) {
        const std::string name = entry.path().filename().string();
        struct stat status {};
        if (!IsContentName(name) || stat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        items.push_back(ItemOf(name, status));
    }
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return items;
}

Answer ContentStore::Serve(const Request& request, std::string_view name) const {
    if (request.method != "GET" && request.method != "HEAD") return MethodNotAllowed("GET, HEAD");
    if (!IsContentName(name)) return ErrorAnswer(404, "no such content");
    const int descriptor = open((directory_ / std::string(name)).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return ErrorAnswer(404, "no such content");
    auto file = std::make_shared<const OpenFile>(descriptor);
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return ErrorAnswer(404, "no such content");
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::string etag = EtagOf(status);
    const std::string modified = HttpDate(status.st_mtim.tv_sec);

    Answer answer;
    answer.contentType = ContentType(name);
    answer.headers = {{"ETag", etag}, {"Last-Modified", modified}, {"Accept-Ranges", "bytes"}};
    if (!request.ifNoneMatch.empty() && MatchesAny(request.ifNoneMatch, etag)) {
        answer.status = 304;
        return answer;
    }
    // A range holds only while the client's copy is of this very file (If-Range): otherwise
    // the whole file goes, and the client starts again.
    const auto condition = Trim(request.ifRange);
    const bool rangeApplies = !request.range.empty() && (condition.empty() || condition == etag || condition == modified);
    ByteRange range;
    const RangeKind kind = rangeApplies ? ParseRange(request.range, size, range) : RangeKind::Whole;
    if (kind == RangeKind::Unsatisfiable) {
        Answer refusal = ErrorAnswer(416, "range not satisfiable");
        refusal.headers = answer.headers;
        refusal.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        return refusal;
    }
    if (kind == RangeKind::Part) {
        answer.status = 206;
        answer.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                         std::to_string(range.last) + "/" + std::to_string(size));
        answer.file = FilePart{std::move(file), range.first, range.last - range.first + 1};
        return answer;
    }
    answer.file = FilePart{std::move(file), 0, size};
    return answer;
}

}  // namespace backend
