#include "engine/net/file_sink.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace engine::net {
namespace {

// The address and the validator (a strong ETag, else Last-Modified) of the answer the .part
// file holds the start of: only a resume of the same resource, unchanged, may add to it.
constexpr const char* kSourceAttribute = "user.engine.download-source";

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::uint64_t> Number(std::string_view text) {
    text = Trim(text);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

bool NameIs(std::string_view name, const char* expected) {
    return name.size() == std::strlen(expected) && strncasecmp(name.data(), expected, name.size()) == 0;
}

std::string SystemError() { return std::strerror(errno); }

}  // namespace

FileSink::FileSink(std::string url, std::filesystem::path path, std::shared_ptr<DownloadCounters> counters)
    : url_(std::move(url)), path_(std::move(path)), part_(path_.string() + ".part"), counters_(std::move(counters)) {}

FileSink::~FileSink() {
    if (file_ >= 0) close(file_);
}

bool FileSink::Open() {
    file_ = open(part_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file_ < 0) {
        problem_ = fmt::format("Cannot write {}: {}", part_.string(), SystemError());
        return false;
    }
    // Also keeps out another process downloading to the same file.
    if (flock(file_, LOCK_EX | LOCK_NB) != 0) {
        close(file_);
        file_ = -1;
        problem_ = "Another download to " + path_.string() + " is running";
        return false;
    }
    return true;
}

std::optional<std::string> FileSink::Prepare(HttpHeaders& headers) {
    struct stat status {};
    if (stat(part_.c_str(), &status) != 0) return std::nullopt;
    if (!S_ISREG(status.st_mode)) return part_.string() + " is in the way of the download: it is not a file";
    if (!Open()) return problem_;
    if (status.st_size == 0) return std::nullopt;
    std::string source(4096, '\0');
    const ssize_t length = fgetxattr(file_, kSourceAttribute, source.data(), source.size());
    source.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    const auto newline = source.find('\n');
    if (newline == std::string::npos || source.compare(0, newline, url_) != 0 || newline + 1 == source.size())
        return std::nullopt;  // not known to be the start of this resource: the answer replaces it
    resumeFrom_ = written_ = static_cast<std::uint64_t>(status.st_size);
    counters_->bytes = written_;
    headers.emplace_back("Range", fmt::format("bytes={}-", resumeFrom_));
    headers.emplace_back("If-Range", source.substr(newline + 1));
    return std::nullopt;
}

void FileSink::OnHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        answer_ = {};
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            const auto code = Number(line.substr(space + 1, 3));
            answer_.status = code ? static_cast<long>(*code) : 0;
        }
        return;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto name = line.substr(0, colon);
    const auto value = Trim(line.substr(colon + 1));
    if (NameIs(name, "Content-Length")) {
        answer_.contentLength = Number(value);
    } else if (NameIs(name, "ETag")) {
        answer_.etag = value;
    } else if (NameIs(name, "Last-Modified")) {
        answer_.lastModified = value;
    } else if (NameIs(name, "Content-Range") && value.starts_with("bytes ")) {
        const auto range = value.substr(6);
        const auto slash = range.find('/');
        if (slash == std::string_view::npos) return;
        answer_.rangeTotal = Number(range.substr(slash + 1));
        answer_.rangeFirst = Number(range.substr(0, range.find('-')));
    }
}

// The first byte of the final answer (or its end, for an empty one) decides what the file
// becomes: the rest of the part, the whole anew, or nothing.
bool FileSink::Begin() {
    begun_ = true;
    const long status = answer_.status;
    if (status == 206) {
        if (resumeFrom_ == 0 || answer_.rangeFirst != resumeFrom_) {
            Discard();
            problem_ = "The server sent a part of the file that was not asked for";
            return false;
        }
        if (answer_.rangeTotal) counters_->total = *answer_.rangeTotal;
        return true;
    }
    if (status < 200 || status >= 300) {
        problem_ = status >= 400 ? fmt::format("HTTP error {}", status)
                                 : fmt::format("The server answered {} instead of the file", status);
        return false;
    }
    // A whole answer, also to a ranged request whose resource changed: start again from zero.
    if (file_ < 0 && !Open()) return false;
    if (ftruncate(file_, 0) != 0) {
        problem_ = fmt::format("Cannot write {}: {}", part_.string(), SystemError());
        return false;
    }
    resumeFrom_ = written_ = 0;
    counters_->bytes = 0;
    if (answer_.contentLength) counters_->total = *answer_.contentLength;
    const std::string& validator = !answer_.etag.empty() && !answer_.etag.starts_with("W/") ? answer_.etag
                                                                                           : answer_.lastModified;
    if (validator.empty()) {
        fremovexattr(file_, kSourceAttribute);
    } else {
        // Where the file system keeps no attributes the next try simply starts from zero.
        const std::string source = url_ + "\n" + validator;
        fsetxattr(file_, kSourceAttribute, source.data(), source.size(), 0);
    }
    return true;
}

bool FileSink::Write(const char* data, std::size_t size) {
    if (!begun_ && !Begin()) return false;
    while (size > 0) {
        const ssize_t wrote = pwrite(file_, data, size, static_cast<off_t>(written_));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            problem_ = fmt::format("Cannot write {}: {}", part_.string(), SystemError());
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
        written_ += static_cast<std::uint64_t>(wrote);
    }
    counters_->bytes = written_;
    return true;
}

std::string FileSink::Finish(long status, std::string error) {
    if (!problem_.empty()) return problem_;
    if (status == 416 && resumeFrom_ > 0) {
        // The part asked to be resumed is already the whole, unchanged file.
        if (answer_.rangeTotal == resumeFrom_ && !answer_.rangeFirst) {
            counters_->total = resumeFrom_;
            return Complete();
        }
        Discard();
        return error + ": the server cannot resume the download, so its partial file was discarded";
    }
    // What arrived stays in the .part file, for a later try to resume.
    if (!error.empty()) return error;
    if (!begun_ && !Begin()) return problem_;
    const auto expected = answer_.status == 206 ? answer_.rangeTotal : answer_.contentLength;
    if (expected && written_ != *expected)
        return fmt::format("The download ended after {} of {} bytes", written_, *expected);
    counters_->total = written_;
    return Complete();
}

std::string FileSink::Complete() {
    if (fdatasync(file_) != 0) return fmt::format("Cannot write {}: {}", part_.string(), SystemError());
    fremovexattr(file_, kSourceAttribute);
    if (rename(part_.c_str(), path_.c_str()) != 0)
        return fmt::format("Cannot move {} onto {}: {}", part_.string(), path_.string(), SystemError());
    close(file_);
    file_ = -1;
    // The new name lasts through a crash only once the directory is on disk too.
    const auto directory = path_.parent_path().empty() ? std::filesystem::path(".") : path_.parent_path();
    if (const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return {};
}

void FileSink::Discard() {
    unlink(part_.c_str());
    if (file_ >= 0) close(file_);
    file_ = -1;
    resumeFrom_ = written_ = 0;
    counters_->bytes = 0;
}

}  // namespace engine::net
