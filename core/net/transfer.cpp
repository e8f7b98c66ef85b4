#include "core/net/transfer.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "core/text.h"
#include "core/thread.h"

namespace larkspool::net_detail {
namespace {

using Steady = std::chrono::steady_clock;

// "60 s", or "6 hours" for whole hours.
std::string limit_text(std::chrono::milliseconds limit) {
  using namespace std::chrono;
  if (limit >= hours(1) && limit % hours(1) == milliseconds(0))
    return std::to_string(duration_cast<hours>(limit).count()) + " hours";
  if (limit % seconds(1) == milliseconds(0)) return std::to_string(duration_cast<seconds>(limit).count()) + " s";
  return std::to_string(limit.count()) + " ms";
}

struct CurlList {
  curl_slist* list = nullptr;
  ~CurlList() { curl_slist_free_all(list); }
  void add(const std::string& s) { list = curl_slist_append(list, s.c_str()); }
};

void notify(Hop& hop, auto&& change) {
  {
    std::lock_guard l(hop.m);
    change();
  }
  hop.changed.notify_all();
}

bool abandoned(Hop& hop) {
  std::lock_guard l(hop.m);
  return hop.abandoned;
}

struct Transfer {
  std::shared_ptr<Hop> hop;
  CURL* curl = nullptr;
  Head building;  // the head being read
  bool head_given = false;
  bool wanted = false;   // the body of this head is handed on
  bool stopped = false;  // the body is not handed on: the reader is gone or cancelled
  std::optional<Steady::time_point> sent_at, head_at;
  std::optional<std::string> abort_reason;
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  Hop& hop = *t.hop;
  const size_t len = size * n;
  if (t.head_given) return len;  // trailers
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    t.building = Head{};  // a new answer: after an interim one, or a proxy's
    return len;
  }
  if (!line.empty()) {
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      t.building.headers.emplace_back(std::string(line.substr(0, colon)),
                                      std::string(trim_ascii_space(line.substr(colon + 1))));
    return len;
  }
  long code = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return len;  // an interim answer: the real head follows
  Head head = std::move(t.building);
  head.status = int(code);
  curl_off_t announced = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0) head.length = uint64_t(announced);
  const bool wanted = body_wanted(head, hop.setup.any_status);
  t.wanted = wanted;
  t.head_given = true;
  t.head_at = Steady::now();
  notify(hop, [&] { hop.head = std::move(head); });
  return wanted ? len : 0;  // 0 stops the transfer: nobody reads that body
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (len == 0) return 0;
  if (!t.hop->pieces.send(std::string(data, len))) {
    t.stopped = true;
    return 0;
  }
  return len;
}

// Looked at about once a second and on every bit of progress: cancel, a reader that is gone,
// and the time limits of the head and the body.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  Hop& hop = *t.hop;
  if (is_set(hop.cancel)) {
    t.abort_reason = "canceled";
    return 1;
  }
  if (abandoned(hop) || (t.head_given && hop.pieces.closed())) {
    t.stopped = true;
    return 1;
  }
  const auto now = Steady::now();
  const HttpTimeLimits& limits = hop.setup.limits;
  if (!t.head_given && t.sent_at && now - *t.sent_at > limits.head) {
    t.abort_reason = "no answer came within " + limit_text(limits.head);
    return 1;
  }
  if (t.head_at && now - *t.head_at > limits.body) {
    t.abort_reason = "the body took longer than " + limit_text(limits.body);
    return 1;
  }
  return 0;
}

// Right before the request goes out on a connection: the connection must reach an address
// that passed the link check.
int on_connected(void* user, char* ip, char*, int, int) {
  auto& t = *static_cast<Transfer*>(user);
  Hop& hop = *t.hop;
  const auto& allowed = hop.setup.allowed_ips;
  if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), ip) == allowed.end()) {
    t.abort_reason = std::string("the connection reached ") + ip + ", not the checked address";
    return CURL_PREREQFUNC_ABORT;
  }
  t.sent_at = Steady::now();
  return CURL_PREREQFUNC_OK;
}

CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
  auto* file = static_cast<const std::string*>(user);
  if (SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(ssl_ctx), file->c_str(), nullptr) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

void run(Transfer& t) {
  Hop& hop = *t.hop;
  const HopSetup& s = hop.setup;
  char errbuf[CURL_ERROR_SIZE] = {};
  CurlList headers, pins, connect_to;
  CURL* c = t.curl;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // each hop is checked by the opener
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(s.limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, long(kPieceSize));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Larkspool");
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, s.proxy ? s.proxy->c_str() : "");

  CURLU* url = curl_url();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url_hold(url, curl_url_cleanup);
  if (curl_url_set(url, CURLUPART_URL, s.url.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) != CURLUE_OK) {
    notify(hop, [&] { hop.failure = Error("the link cannot be sent"); });
    return;
  }
  curl_easy_setopt(c, CURLOPT_CURLU, url);

  if (s.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (s.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);  // the answer's head is all there is
  } else {
    if (s.method == "POST" || !s.body.empty()) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s.body.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, s.body.data());
    }
    if (s.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, s.method.c_str());
  }
  for (const auto& [name, value] : s.headers) headers.add(name + ": " + value);
  headers.add("Expect:");  // the body goes at once, not after a 100 Continue
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
  for (const auto& p : s.pins) pins.add(p);
  curl_easy_setopt(c, CURLOPT_RESOLVE, pins.list);
  for (const auto& p : s.connect_to) connect_to.add(p);
  curl_easy_setopt(c, CURLOPT_CONNECT_TO, connect_to.list);
  if (!s.extra_ca_bundle.empty()) {
    curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);  // the added roots stay with this hop
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &s.extra_ca_bundle);
  }

  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, on_connected);
  curl_easy_setopt(c, CURLOPT_PREREQDATA, &t);

  const CURLcode rc = curl_easy_perform(c);
  auto failure = [&] {
    if (is_set(hop.cancel)) return canceled_error();
    if (t.abort_reason) return Error(*t.abort_reason);
    return Error(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
  };
  if (!t.head_given) {
    notify(hop, [&] {
      if (rc == CURLE_OK) hop.failure = Error("the answer had no head");
      else hop.failure = failure();
    });
    return;
  }
  if (t.stopped || !t.wanted) return;
  if (rc == CURLE_OK) hop.pieces.send(std::string());
  else hop.pieces.send(failure());
}

}  // namespace

bool is_redirect(const Head& head) {
  const int s = head.status;
  if (s != 301 && s != 302 && s != 303 && s != 307 && s != 308) return false;
  return std::any_of(head.headers.begin(), head.headers.end(),
                     [](const auto& h) { return ascii_equal_nocase(h.first, "location"); });
}

bool body_wanted(const Head& head, bool any_status) { return !is_redirect(head) && (any_status || head.status < 400); }

// Never destroyed: each thread touches the count as it ends.
BackgroundTasks& hop_threads() {
  static auto* threads = new BackgroundTasks;
  return *threads;
}

void start_hop(const std::shared_ptr<Hop>& hop) {
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) throw Error("the HTTP client cannot start");
  auto t = std::make_shared<Transfer>();
  t->hop = hop;
  t->curl = curl_easy_init();
  if (!t->curl) throw Error("the HTTP client cannot start");
  hop_threads().start("http", [t] {
    block_sigpipe_on_this_thread();  // a server that hung up must not end the program
    run(*t);
    curl_easy_cleanup(t->curl);
    OPENSSL_thread_stop();   // this thread's state goes before the count says it ended
    t->hop->pieces.reset();  // the reader sees the end of the channel
    notify(*t->hop, [&] { t->hop->done = true; });
  });
}

}  // namespace larkspool::net_detail

namespace larkspool {

bool http_threads_ended_within(std::chrono::milliseconds limit) { return net_detail::hop_threads().wait_idle(limit); }

}  // namespace larkspool
