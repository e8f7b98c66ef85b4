/*
 * Carries out HTTPS requests as a chain of hops. For each hop open_request checks the link, builds
 * a HopSetup bound to the addresses that passed, starts the transfer and waits for the head. A
 * redirect starts the loop over with a new link, while a wanted answer leaves as a DownloadReader
 * that holds the receiving end of the piece channel. The other calls build on it: open_download
 * fills in a plain GET, and fetch_limited and send_request read the body into memory under a size
 * limit.
 */
#include "core/net/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

#ifdef LARKSPOOL_TESTING
#include "core/json.h"
#endif
#include "core/log.h"
#include "core/net/messages.h"
#include "core/net/transfer.h"
#include "core/text.h"

namespace larkspool {

using namespace net_detail;

namespace {

std::optional<std::string> proxy_from_env() {
  for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
    if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

// An IPv6 address has colons of its own, which would blur the colon-separated fields of a pin
// without the brackets.
std::string pin_text(const IpAddress& a) { return a.v6 ? "[" + a.text() + "]" : a.text(); }

}  // namespace

HopSetup net_detail::hop_setup(const HttpClient& client, const HttpRequest& request, const CheckedLink& link) {
  const HttpClientConfig& config = client.config();
  HopSetup s;
  s.method = request.method;
  s.url = link.link;
  s.headers = request.headers;
  s.body = request.body;
  s.any_status = request.any_status;
  s.limits = request.limits;
  s.extra_ca_bundle = config.extra_ca_bundle.string();
  if (config.proxy_from_env) s.proxy = proxy_from_env();
  const uint32_t port = link.port.value_or(443);
  if (auto mapped = config.loopback_ports.find(link.host);
      mapped != config.loopback_ports.end() && !link.host_is_address) {
    // The empty port field makes libcurl apply the entry to whatever port the link names. The URL
    // keeps its host name, so the certificate is matched against that name and not against
    // 127.0.0.1.
    s.connect_to.push_back(link.host + "::127.0.0.1:" + std::to_string(mapped->second));
    s.allowed_ips = {"127.0.0.1"};
  } else {
    // A pin reads host:443:first,second and lists the judged addresses, so the connection needs no
    // second lookup that could answer differently.
    std::string pin = link.host + ":" + std::to_string(port) + ":";
    for (size_t i = 0; i < link.addresses.size(); ++i) {
      if (i) pin += ",";
      pin += pin_text(link.addresses[i]);
      s.allowed_ips.push_back(link.addresses[i].text());
    }
    if (!link.host_is_address) s.pins.push_back(pin);
  }
  if (s.proxy) s.allowed_ips.clear();  // the connection is the proxy's
  return s;
}

namespace {

// Only https is fetched, and only what link safety lets through. A name that didn't resolve
// is not handed to libcurl to resolve again: it could answer an address never judged.
CheckedLink check_for_fetch(const HttpClient& client, const std::string& url) {
  CheckedLink link = check_link(url, [&](const std::string& host) { return client.resolve(host); });
  // check_link admits http as well, so the narrower rule is applied here, to the first link and to
  // each redirect.
  if (!ascii_equal_nocase(link.scheme, "https")) throw Error(std::string(net_texts::web_links_only), NotPublic{});
  if (link.addresses.empty()) throw Error(fill_text(net_texts::host_unreachable, {link.host}), Transient{});
  return link;
}

std::string header_value(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (ascii_equal_nocase(n, name)) return v;
  return {};
}

}  // namespace

std::string absolute_link(const std::string& from, const std::string& location) {
  CURLU* u = curl_url();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> hold(u, curl_url_cleanup);
  char* out = nullptr;
  // The order matters: the handle takes the base link first, and a relative link set on it is then
  // resolved against that base. From /a/b, a location of c gives /a/c; an absolute location
  // replaces the base.
  if (curl_url_set(u, CURLUPART_URL, from.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK ||
      curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK ||
      curl_url_get(u, CURLUPART_URL, &out, 0) != CURLUE_OK)
    throw Error("the answer redirects to no link");
  std::string target(out);
  curl_free(out);
  return target;
}

namespace {

// Waits for the hop's head, looking at the cancel flag every 100 ms.
Head wait_for_head(Hop& hop, const CancelFlag& cancel) {
  std::unique_lock l(hop.m);
  for (;;) {
    // The head is looked at first, so an answer that has arrived counts even if the transfer has
    // since failed or ended.
    if (hop.head) return *hop.head;
    if (hop.failure) throw *hop.failure;
    if (hop.done) throw Error("the answer had no head");
    if (is_set(cancel)) {
      hop.abandoned = true;
      throw canceled_error();
    }
    hop.changed.wait_for(l, cancel_poll_interval);
  }
}

void abandon(Hop& hop) {
  std::lock_guard l(hop.m);
  hop.abandoned = true;
}

}  // namespace

HttpClient::HttpClient(HttpClientConfig config) : config_(std::move(config)) {}

std::vector<IpAddress> HttpClient::resolve(const std::string& host) const {
  return config_.resolver ? config_.resolver(host) : system_resolve(host);
}

#ifdef LARKSPOOL_TESTING
HttpClientConfig test_net_config(std::string_view text) {
  JsonDoc doc = parse_json(text);
  JsonReader r(&doc);
  if (!doc.root.is_object()) r.invalid_type(doc.root, "a map of ca and hosts");
  StructReader record(r, doc.root, "test network", {"ca", "hosts"}, false);
  HttpClientConfig config;
  if (auto ca = r.opt_string(record.get("ca"))) config.extra_ca_bundle = *ca;
  if (const Json* hosts = record.get("hosts"); hosts && !hosts->is_null()) {
    if (!hosts->is_object()) r.invalid_type(*hosts, "a map of host names to ports");
    for (const auto& [host, port] : hosts->items()) {
      const uint64_t p = r.u64(port);
      // Checked before the cast to 16 bits, where 65536 would turn into 0.
      if (p == 0 || p > 65535) r.fail(port, "a port from 1 to 65535");
      config.loopback_ports[host] = uint16_t(p);
    }
  }
  // The mapped names answer a public address, as the fakes' own clients do, so the link check
  // runs on them as for real; every other name is the system's to resolve.
  config.resolver = [ports = config.loopback_ports](const std::string& host) {
    // The lambda looks in its own copy of the ports, which stays valid after config is gone.
    if (ports.contains(host)) return std::vector<IpAddress>{IpAddress::v4(93, 184, 215, 14)};
    return system_resolve(host);
  };
  config.proxy_from_env = false;  // the loopback ports are reached directly
  return config;
}
#endif

const HttpClient& shared_http_client() {
#ifdef LARKSPOOL_TESTING
  static const HttpClient client([] {
    const char* text = std::getenv("LARKSPOOL_TEST_NET");
    if (!text) return HttpClientConfig{};
    // Malformed text is logged and the default configuration used. An exception leaving the
    // initializer would reach the caller and make the next call try again.
    try {
      return test_net_config(text);
    } catch (const std::exception& e) {
      log_line(std::string("LARKSPOOL_TEST_NET: ") + as_error(e).message());
      return HttpClientConfig{};
    }
  }());
#else
  static const HttpClient client;
#endif
  return client;
}

DownloadReader open_request(const HttpClient& client, HttpRequest request, const CancelFlag& cancel,
                            const Clock& clock) {
  // The context is built before the loop runs, so a failure after a redirect is still reported
  // under the first method and link.
  return with_context(request.method + " " + url_without_query(request.url), [&] {
    std::string url = request.url;
    for (int redirects = 0;; ++redirects) {
      check_canceled(cancel);
      const CheckedLink link = check_for_fetch(client, url);
      // Compared with the host as check_link normalized it, so the entries have to be lower-case
      // and without a trailing dot. Tested on each hop before its transfer starts.
      if (!request.hosts_only.empty() &&
          std::find(request.hosts_only.begin(), request.hosts_only.end(), link.host) == request.hosts_only.end())
        throw Error(link.host + " is not an allowed host", NotPublic{});
      auto [sender, receiver] = channel<Piece>(kPiecesAhead);
      auto hop = std::make_shared<Hop>(hop_setup(client, request, link));
      hop->cancel = cancel;
      hop->pieces = std::move(sender);
      start_hop(hop);
      Head head = wait_for_head(*hop, cancel);
      if (is_redirect(head)) {
        abandon(*hop);
        // With max_redirects at 10, the tenth redirect finds the counter at 9 and is followed; the
        // eleventh finds it at 10 and throws.
        if (redirects >= request.max_redirects) throw Error("too many redirects");
        url = absolute_link(link.link, header_value(head.headers, "location"));
        // As browsers do: 303, and 301 or 302 after a POST, go on as a GET without a body.
        if (head.status == 303 || (request.method == "POST" && head.status <= 302)) {
          request.method = "GET";
          request.body.clear();
        }
        continue;
      }
      if (!body_wanted(head, request.any_status)) {
        abandon(*hop);
        throw Error("HTTP status " + std::to_string(head.status), HttpStatus{head.status});
      }
      auto state = std::make_unique<DownloadReader::State>();
      state->pieces = std::move(receiver);
      state->cancel = cancel;
      // The reader keeps only this pointer, so the clock has to outlive it.
      state->clock = &clock;
      state->status = head.status;
      state->headers = std::move(head.headers);
      state->length = head.length;
      return DownloadReader(std::move(state));
    }
  });
}

DownloadReader open_download(const HttpClient& client, const std::string& url, const CancelFlag& cancel,
                             const Clock& clock) {
  HttpRequest request;
  request.url = url;
  return open_request(client, std::move(request), cancel, clock);
}

namespace {
// The whole body, failing once more than `limit` bytes came.
std::string read_limited(DownloadReader& reader, size_t limit, const std::string& url) {
  std::string body;
  char buf[kPieceSize];
  for (;;) {
    const size_t n = reader.read(buf, sizeof buf);
    if (n == 0) return body;
    // Checked before appending, so the text does not grow past the limit; a body of exactly that
    // size passes.
    if (body.size() + n > limit) throw Error(url_without_query(url) + " is larger than expected");
    body.append(buf, n);
  }
}
}  // namespace

std::string fetch_limited(const HttpClient& client, const std::string& url, size_t limit, const CancelFlag& cancel,
                          const Clock& clock) {
  DownloadReader reader = open_download(client, url, cancel, clock);
  return read_limited(reader, limit, url);
}

HttpResponse send_request(const HttpClient& client, HttpRequest request, size_t body_limit, const CancelFlag& cancel,
                          const Clock& clock) {
  // Copied out first, because request is moved from on the next line and read_limited needs the
  // link for its message.
  const std::string url = request.url;
  DownloadReader reader = open_request(client, std::move(request), cancel, clock);
  HttpResponse out;
  out.status = reader.status();
  out.headers = reader.headers();
  try {
    out.body = read_limited(reader, body_limit, url);
  } catch (const Error& e) {
    // A cancel fails the whole call. Another Error is stored beside the status and headers, and
    // the body stays empty because read_limited returned nothing to assign.
    if (e.has<Canceled>()) throw;
    out.body_error = e;
  }
  return out;
}

bool is_client_error(const std::exception& e) {
  auto* ours = dynamic_cast<const Error*>(&e);
  const HttpStatus* s = ours ? ours->find<HttpStatus>() : nullptr;
  return s && s->code >= 400 && s->code <= 499;
}

std::string url_without_query(std::string_view url) {
  url = url.substr(0, std::min(url.find('?'), url.size()));
  const size_t sep = url.find("://");
  if (sep == std::string_view::npos) return std::string(url);
  const size_t auth_start = sep + 3;
  const size_t auth_end = std::min(url.find_first_of("/#", auth_start), url.size());
  // The last @ before the path ends the user part, as in check_link: u:p@host/x is shown as
  // host/x. An @ further on, in the path, is left alone.
  const size_t at = url.substr(0, auth_end).rfind('@');
  if (at == std::string_view::npos || at < auth_start) return std::string(url);
  return std::string(url.substr(0, auth_start)) + std::string(url.substr(at + 1));
}

}  // namespace larkspool
