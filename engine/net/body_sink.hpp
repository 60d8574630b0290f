// Where a request's body goes instead of memory: a download to a file. Every call runs on the
// network thread, in the order given here; what the main thread reads of a sink it reads
// through atomics of the sink's own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/net/web_request.hpp"

namespace engine::net {

class BodySink {
public:
    virtual ~BodySink() = default;
    // Before the request is sent: headers to add (a range to resume from), or the error that
    // fails the request at once.
    virtual std::optional<std::string> Prepare(HttpHeaders& headers) = 0;
    // Every header line of every response as it arrives, status lines included (a redirect's
    // too); the body that follows belongs to the last status line seen.
    virtual void OnHeaderLine(std::string_view line) = 0;
    // A piece of the final response's body; false stops the transfer.
    virtual bool Write(const char* data, std::size_t size) = 0;
    // Once, when the transfer has ended: `error` is what the request would report (empty
    // when the whole answer arrived with a status below 400). Answers the request's error.
    virtual std::string Finish(long status, std::string error) = 0;
};

}  // namespace engine::net
