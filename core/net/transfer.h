#pragma once
// One hop of a request: a libcurl transfer on a detached thread of its own, which hands the
// head of the answer to the waiting opener and then the body, piece by piece, into a bounded
// channel. The thread touches nothing of the caller's but this record, which it shares.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/cancel.h"
#include "core/channel.h"
#include "core/error.h"
#include "core/net/http.h"

namespace larkspool::net_detail {

// A piece of the body, the end mark (an empty piece), or the failure that ended the body.
using Piece = std::variant<std::string, Error>;
constexpr size_t kPieceSize = 65536;
constexpr size_t kPiecesAhead = 8;

// Everything a hop's transfer is set up with, decided by the opener.
struct HopSetup {
  std::string method;
  std::string url;  // checked and normalized
  HttpHeaders headers;
  std::string body;
  std::vector<std::string> pins;         // CURLOPT_RESOLVE entries
  std::vector<std::string> connect_to;   // CURLOPT_CONNECT_TO entries (tests' loopback map)
  std::vector<std::string> allowed_ips;  // the connection must reach one of these (empty: any)
  std::string extra_ca_bundle;
  std::optional<std::string> proxy;  // none: no proxy at all
  bool any_status = false;
  HttpTimeLimits limits;
};

// What the opener learns once the head is in, or why it never came.
struct Head {
  int status = 0;
  HttpHeaders headers;
  std::optional<uint64_t> length;
};

// Whether an answer's body is handed on: not for redirects and not for failing statuses.
bool is_redirect(const Head& head);
bool body_wanted(const Head& head, bool any_status);

struct Hop {
  explicit Hop(HopSetup s) : setup(std::move(s)) {}
  const HopSetup setup;
  CancelFlag cancel;
  Sender<Piece> pieces;

  std::mutex m;
  std::condition_variable changed;
  std::optional<Head> head;      // set once the head is in
  std::optional<Error> failure;  // set when the transfer failed before its head
  bool done = false;             // the thread has finished
  bool abandoned = false;        // the opener wants nothing more of it
};

// The set-up of a hop to a link that has just passed the check: pinned to the addresses that
// passed, or for the test configuration's loopback hosts sent to their port.
HopSetup hop_setup(const HttpClient& client, const HttpRequest& request, const CheckedLink& link);

// Starts the transfer thread; the opener then waits on `hop->changed`.
void start_hop(const std::shared_ptr<Hop>& hop);

}  // namespace larkspool::net_detail

namespace larkspool {

// The reading side of an answer's body.
struct DownloadReader::State {
  Receiver<net_detail::Piece> pieces;
  std::string in_hand;  // the piece being handed out
  size_t at = 0;        // how much of it is out
  bool finished = false;
  CancelFlag cancel;
  const Clock* clock = nullptr;
  int status = 0;
  HttpHeaders headers;
  std::optional<uint64_t> length;
};

}  // namespace larkspool
