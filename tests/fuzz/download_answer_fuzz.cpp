// A server's answer to a download, as the file sink reads it: header lines (a status line,
// Content-Length, Content-Range, ETag, ...), then body bytes, then the end. The same answer
// comes twice, so the second try resumes whatever part the first one left.
#include <filesystem>
#include <string_view>

#include "engine/net/file_sink.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

void Answer(const std::filesystem::path& target, std::string_view head, std::string_view body) {
    engine::net::FileSink sink("https://127.0.0.1/clip.mp4", target, std::make_shared<engine::net::DownloadCounters>());
    engine::HttpHeaders headers;
    if (sink.Prepare(headers)) return;
    for (std::size_t at = 0; at < head.size();) {
        const auto next = head.find("\r\n", at);
        sink.OnHeaderLine(head.substr(at, next == std::string_view::npos ? std::string_view::npos : next + 2 - at));
        if (next == std::string_view::npos) break;
        at = next + 2;
    }
    bool writing = true;
    for (std::size_t at = 0; writing && at < body.size(); at += 97)
        writing = sink.Write(body.data() + at, std::min<std::size_t>(97, body.size() - at));
    sink.Finish(writing ? 200 : 0, writing ? std::string() : std::string("stopped"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto target = fuzz::ScratchDirectory() / "download.bin";
    std::filesystem::remove(target);
    std::filesystem::remove(target.string() + ".part");
    const auto end = input.find("\r\n\r\n");
    const std::string_view head = input.substr(0, end);
    const std::string_view body = end == std::string_view::npos ? std::string_view{} : input.substr(end + 4);
    Answer(target, head, body.substr(0, body.size() / 2));
    Answer(target, head, body);
    return 0;
}
