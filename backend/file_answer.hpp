// For the transport only: an answer whose body is read from disk while it is written, a piece
// at a time, so a large file never sits in memory and a slow client is bounded by a limit per
// piece rather than one for the whole transfer.
#pragma once

#include <unistd.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <memory>

#include "backend/answer.hpp"

namespace backend {

// A Beast body over a FilePart: pread in 64 KiB pieces.
struct FilePartBody {
    using value_type = FilePart;

    static std::uint64_t size(const value_type& part) { return part.length; }

    class writer {
    public:
        using const_buffers_type = boost::asio::const_buffer;

        template <bool isRequest, class Fields>
        writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& part)
            : part_(part), at_(part.offset), left_(part.length) {}

        void init(boost::beast::error_code& error) { error = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& error) {
            error = {};
            if (left_ == 0) return boost::none;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, sizeof buffer_));
            ssize_t got;
            do {
                got = pread(part_.file->descriptor(), buffer_, want, static_cast<off_t>(at_));
            } while (got < 0 && errno == EINTR);
            if (got <= 0) {
                // A file cut short under us: end the answer rather than send other bytes.
                error = boost::beast::http::error::short_read;
                return boost::none;
            }
            at_ += static_cast<std::uint64_t>(got);
            left_ -= static_cast<std::uint64_t>(got);
            return {{const_buffers_type(buffer_, static_cast<std::size_t>(got)), left_ > 0}};
        }

    private:
        const value_type& part_;
        std::uint64_t at_;
        std::uint64_t left_;
        char buffer_[64 * 1024];
    };
};

// Writes `response` to `stream`; each piece must go within `perPiece`. `done(error)` once.
template <class Stream, class Done>
void WriteFileAnswer(Stream& stream, boost::beast::tcp_stream& lowest,
                     std::shared_ptr<boost::beast::http::response<FilePartBody>> response,
                     std::chrono::milliseconds perPiece, Done done) {
    namespace http = boost::beast::http;
    struct Writing {
        std::shared_ptr<http::response<FilePartBody>> response;
        http::response_serializer<FilePartBody> serializer{*response};
        explicit Writing(std::shared_ptr<http::response<FilePartBody>> answer) : response(std::move(answer)) {}
    };
    auto writing = std::make_shared<Writing>(std::move(response));
    struct Step {
        Stream& stream;
        boost::beast::tcp_stream& lowest;
        std::shared_ptr<Writing> writing;
        std::chrono::milliseconds perPiece;
        Done done;
        void operator()() {
            lowest.expires_after(perPiece);
            // References first: the handler takes this step's members with it.
            Stream& to = stream;
            auto& serializer = writing->serializer;
            http::async_write_some(to, serializer,
                                   [step = std::move(*this)](boost::beast::error_code error, std::size_t) mutable {
                                       if (error || step.writing->serializer.is_done()) return step.done(error);
                                       step();
                                   });
        }
    };
    Step{stream, lowest, std::move(writing), perPiece, std::move(done)}();
}

}  // namespace backend
