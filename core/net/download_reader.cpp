/*
 * Lets a caller pull the body of an HTTP answer at its own pace while another thread fills a
 * channel with pieces. A read first hands out what is left of the current piece, then waits for
 * the next one in short slices, so that a cancel or a stall is noticed.
 */
#include <algorithm>
#include <cstring>

#include "core/net/http.h"
#include "core/net/transfer.h"
#include "core/text.h"

namespace larkspool {

DownloadReader::DownloadReader(std::unique_ptr<State> state) : s_(std::move(state)) {}
DownloadReader::DownloadReader(DownloadReader&&) noexcept = default;
DownloadReader& DownloadReader::operator=(DownloadReader&&) noexcept = default;
// Dropping the receiving end stops the transfer thread at its next piece or look.
DownloadReader::~DownloadReader() = default;

std::optional<uint64_t> DownloadReader::length() const { return s_->length; }
int DownloadReader::status() const { return s_->status; }
const HttpHeaders& DownloadReader::headers() const { return s_->headers; }

std::optional<std::string> DownloadReader::header(std::string_view name) const {
  for (const auto& [n, v] : s_->headers)
    if (ascii_equal_nocase(n, name)) return v;
  return std::nullopt;
}

size_t DownloadReader::read(char* buffer, size_t size) {
  State& s = *s_;
  // A piece larger than the buffer lasts several calls: 65536 bytes read 20000 at a time give
  // three full reads, then 5536.
  auto hand_out = [&] {
    const size_t n = std::min(size, s.in_hand.size() - s.at);
    std::memcpy(buffer, s.in_hand.data() + s.at, n);
    s.at += n;
    return n;
  };
  if (s.at < s.in_hand.size()) return hand_out();
  if (s.finished) return 0;
  // Taken anew in each call, so the time a caller spends between reads does not count as a stall.
  const Clock::Mono start = s.clock->now();
  check_canceled(s.cancel);
  for (;;) {
    bool timed_out = false;
    std::optional<net_detail::Piece> piece = s.pieces.recv_for(cancel_poll_interval, &timed_out);
    if (piece) {
      if (auto* failure = std::get_if<Error>(&*piece)) throw *failure;
      s.in_hand = std::move(std::get<std::string>(*piece));
      s.at = 0;
      // An empty piece marks the end; the flag keeps later calls off the channel.
      if (s.in_hand.empty()) {
        s.finished = true;
        return 0;
      }
      return hand_out();
    }
    check_canceled(s.cancel);  // a cancelled transfer closes the channel too
    if (!timed_out) throw Error("the connection closed");
    if (s.clock->now() - start >= kDownloadStallLimit) throw Error("the download stalled");
  }
}

}  // namespace larkspool
