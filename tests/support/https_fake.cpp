/*
 * Runs an HTTPS server on the loopback address inside the test process, with one thread that
 * accepts and one more per connection, which carries a single request. The constructor makes the
 * certificates, binds a port and only then starts accepting. A connection's thread does the
 * handshake, reads and records the request, runs its handler and writes the answer. One mutex
 * guards routes, records, open descriptors and the stop flag; one condition variable announces new
 * requests, closed connections and the stop. The destructor sets the flag, wakes blocked threads
 * and joins them before it frees the TLS context.
 */
#include "tests/support/https_fake.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "core/text.h"
#include "core/thread.h"
#include "tests/support/temp_dir.h"

namespace larkspool::testing {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("https fake: " + what); }

// Passed by reference only: a copy would free the same key a second time.
struct Key {
  EVP_PKEY* p = EVP_EC_gen("P-256");
  ~Key() { EVP_PKEY_free(p); }
};
struct Cert {
  X509* p = X509_new();
  ~Cert() { X509_free(p); }
};

// The certificate's public key must be set before this runs, since the value "hash" is computed
// from it. X509_add_ext stores a copy, so the extension made here is freed.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext || !X509_add_ext(cert, ext, -1)) fail("certificate extension " + value);
  X509_EXTENSION_free(ext);
}

// A certificate for `key`, signed by the issuer (itself when none).
void make_cert(Cert& cert, const Key& key, const std::string& cn, const Cert* issuer, const Key& signer, long serial) {
  X509* x = cert.p;
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 7 * 86400);
  X509_set_pubkey(x, key.p);
  // This is the certificate's own name object, not a copy: the entry added to it is the subject.
  // It has to be filled before a self-signed certificate takes it as its issuer name below.
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer->p) : name);
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

}  // namespace

// The first match wins when a header is repeated.
std::optional<std::string> FakeRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (ascii_equal_nocase(n, name)) return v;
  return std::nullopt;
}

FakeResponse FakeResponse::text(std::string body, int status) {
  FakeResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

FakeResponse FakeResponse::redirect(std::string location, int status) {
  FakeResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// The fields above the mutex are set before the acceptor starts and are then read without a lock;
// those below it are read and written under `m`.
struct HttpsFake::Impl {
  std::vector<std::string> hosts;
  TempDir dir;
  std::filesystem::path ca_file;
  SSL_CTX* ctx = nullptr;
  int listen_fd = -1;
  uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex m;
  mutable std::condition_variable changed;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, FakeHandler> routes;
  FakeHandler rest;
  std::vector<FakeRequest> requests;
  // Descriptors whose connection is still served. Each is erased and closed under one lock, so the
  // destructor cannot shut down a number the system has already given to something else.
  std::set<int> open_fds;
  // Finished threads stay here too, until the destructor joins them.
  std::vector<std::thread> connections;

  void make_certificates() {
    Key ca_key, leaf_key;
    Cert ca, leaf;
    make_cert(ca, ca_key, "Larkspool test CA", nullptr, ca_key, 1);
    add_ext(ca.p, ca.p, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(ca.p, ca.p, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(ca.p, ca.p, NID_subject_key_identifier, "hash");
    // The signature covers the extensions, so they are all added before it.
    if (!X509_sign(ca.p, ca_key.p, EVP_sha256())) fail("sign the CA");

    make_cert(leaf, leaf_key, hosts.front(), &ca, ca_key, 2);
    std::string names;
    for (const auto& h : hosts) names += "DNS:" + h + ",";
    add_ext(leaf.p, ca.p, NID_subject_alt_name, names + "IP:127.0.0.1");
    add_ext(leaf.p, ca.p, NID_basic_constraints, "CA:FALSE");
    add_ext(leaf.p, ca.p, NID_ext_key_usage, "serverAuth");
    if (!X509_sign(leaf.p, ca_key.p, EVP_sha256())) fail("sign the server certificate");

    ca_file = dir / "ca.pem";
    FILE* f = std::fopen(ca_file.c_str(), "w");
    if (!f || !PEM_write_X509(f, ca.p)) fail("write the CA");
    std::fclose(f);

    ctx = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so the local owners may
    // free theirs on return.
    if (!ctx || SSL_CTX_use_certificate(ctx, leaf.p) != 1 || SSL_CTX_use_PrivateKey(ctx, leaf_key.p) != 1)
      fail("set up TLS");
  }

  void listen_on_loopback() {
    listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in `addr` is still 0, so bind lets the system pick a free one, and getsockname then
    // writes the chosen port back into `addr`.
    if (listen_fd < 0 || bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listen_fd, 64) != 0 || getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      fail("listen");
    port = ntohs(addr.sin_port);
  }

  void accept_loop() {
    for (;;) {
      int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      // The flag is checked and the descriptor registered under one lock. So either the destructor
      // finds the descriptor in open_fds, or this loop sees the stop and closes it itself.
      std::lock_guard l(m);
      if (stopping) {
        if (fd >= 0) close(fd);
        return;
      }
      if (fd < 0) continue;
      open_fds.insert(fd);
      connections.push_back(start_thread("https-fake", [this, fd] { serve(fd); }));
    }
  }

  // Waits up to `d`; false once the fake is ending.
  bool pause(std::chrono::milliseconds d) {
    std::unique_lock l(m);
    // wait_for answers the predicate's last value, so a wait that runs its full time gives true
    // here.
    return !changed.wait_for(l, d, [&] { return stopping; });
  }

  static bool read_request(SSL* ssl, FakeRequest& req) {
    std::string data;
    char buf[16384];
    size_t head_end;
    // A read may bring part of the head or run past it into the body, so the data is gathered
    // until the blank line shows up.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return false;
      data.append(buf, size_t(n));
    }
    std::vector<std::string_view> lines = split_lines(std::string_view(data).substr(0, head_end));
    if (lines.empty()) return false;
    std::string_view line = lines[0];
    // In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the target is the 6 characters from
    // 4, "/a?b=1", split below into path "/a" and query "b=1". A line with fewer than two spaces
    // is refused.
    const size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == line.npos || sp2 <= sp1) return false;
    req.method = std::string(line.substr(0, sp1));
    std::string target(line.substr(sp1 + 1, sp2 - sp1 - 1));
    const size_t q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = target.substr(q + 1);
    for (size_t i = 1; i < lines.size(); ++i) {
      const size_t colon = lines[i].find(':');
      if (colon == std::string_view::npos) continue;
      req.headers.emplace_back(std::string(lines[i].substr(0, colon)),
                               std::string(trim_ascii_space(lines[i].substr(colon + 1))));
    }
    // Skips the four bytes of the blank line; what follows is the part of the body that came along
    // with the head.
    req.body = data.substr(head_end + 4);
    // A missing length, or one that does not parse, counts as 0, and then nothing more is read.
    const size_t want = size_t(parse_i64(req.header("Content-Length").value_or("0")).value_or(0));
    while (req.body.size() < want) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) return false;
      req.body.append(buf, size_t(n));
    }
    return true;
  }

  // The handler is copied under the lock but runs without it, so a slow one holds up no other
  // connection and one that calls route() does not deadlock.
  FakeResponse answer(const FakeRequest& req) {
    FakeHandler handler;
    {
      std::lock_guard l(m);
      requests.push_back(req);
      requests.back().received = std::chrono::steady_clock::now();
      auto it = routes.find({req.method, req.path});
      if (it != routes.end()) handler = it->second;
      else handler = rest;
    }
    // Sent before the handler runs: wait_for_requests can return while the answer is still being
    // made.
    changed.notify_all();
    if (!handler) return FakeResponse::text("no route", 404);
    try {
      return handler(req);
    } catch (const std::exception& e) {
      // An exception that left the connection's thread would end the whole test process, so it
      // becomes a 500 with its message as the body.
      return FakeResponse::text(e.what(), 500);
    }
  }

  bool write_all(SSL* ssl, std::string_view bytes) {
    while (!bytes.empty()) {
      int n = SSL_write(ssl, bytes.data(), int(bytes.size()));
      if (n <= 0) return false;
      bytes.remove_prefix(size_t(n));
    }
    return true;
  }

  void respond(SSL* ssl, const FakeRequest& req, const FakeResponse& r) {
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    for (const auto& [n, v] : r.headers) head += n + ": " + v + "\r\n";
    // HEAD gets the same length as GET would, though no body follows. A set content_length may
    // differ from what is sent, which lets a test play a body cut short.
    head += "Content-Length: " + std::to_string(r.content_length.value_or(r.body.size())) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!write_all(ssl, head)) return;
    std::string_view body = req.method == "HEAD" ? std::string_view() : std::string_view(r.body);
    // A body of 10 bytes with piece_size 4 goes out as 4, 4 and 2; with piece_size 0 it goes in
    // one piece.
    const size_t step = r.piece_size ? r.piece_size : std::max<size_t>(body.size(), 1);
    while (!body.empty()) {
      // The delay also comes before the first piece, after the head has been sent.
      if (r.piece_delay.count() && !pause(r.piece_delay)) return;
      std::string_view piece = body.substr(0, step);
      if (!write_all(ssl, piece)) return;
      body.remove_prefix(piece.size());
    }
    if (r.stall) {
      std::unique_lock l(m);
      changed.wait(l, [&] { return stopping; });
    }
  }

  void serve(int fd) {
    // A client that hung up must not end the test process through SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    FakeRequest req;
    // A client that fails the handshake, for instance because it does not trust the test CA,
    // leaves no recorded request.
    if (SSL_accept(ssl) == 1 && read_request(ssl, req)) {
      respond(ssl, req, answer(req));
      SSL_shutdown(ssl);
    }
    // SSL_set_fd leaves the descriptor to the caller, so it still has to be closed below.
    SSL_free(ssl);
    {
      std::lock_guard l(m);
      open_fds.erase(fd);
      close(fd);
    }
    changed.notify_all();
  }
};

HttpsFake::HttpsFake(std::vector<std::string> hosts) : impl_(std::make_unique<Impl>()) {
  // The certificate's name and url() both take the first host, so there must be one.
  if (hosts.empty()) fail("no host names");
  impl_->hosts = std::move(hosts);
  impl_->make_certificates();
  impl_->listen_on_loopback();
  impl_->acceptor = start_thread("https-fake", [i = impl_.get()] { i->accept_loop(); });
}

HttpsFake::~HttpsFake() {
  Impl& i = *impl_;
  {
    std::lock_guard l(i.m);
    i.stopping = true;
    for (int fd : i.open_fds) shutdown(fd, SHUT_RDWR);  // wakes reads and writes
  }
  i.changed.notify_all();
  shutdown(i.listen_fd, SHUT_RDWR);  // wakes accept
  // Once the acceptor has ended, no more connection threads can be added, so the list taken below
  // is complete.
  i.acceptor.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard l(i.m);
    // The threads are joined without the lock, because each needs it to remove its descriptor
    // before it can end.
    connections.swap(i.connections);
  }
  for (auto& t : connections) t.join();
  close(i.listen_fd);
  SSL_CTX_free(i.ctx);
  // The requests that reached this fake end now; none may outlive the test process's end.
  if (!http_threads_ended_within(std::chrono::seconds(30)))
    std::fprintf(stderr, "https fake: a request's thread still runs 30 s after the fake closed\n");
}

void HttpsFake::route(std::string method, std::string path, FakeHandler handler) {
  std::lock_guard l(impl_->m);
  // A second handler for the same method and path replaces the first.
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void HttpsFake::route_rest(FakeHandler handler) {
  std::lock_guard l(impl_->m);
  impl_->rest = std::move(handler);
}

uint16_t HttpsFake::port() const { return impl_->port; }

std::string HttpsFake::url(std::string_view path) const {
  // The URL has no port: client_config() sends the host to the fake's own. `path` has to bring its
  // leading slash.
  return "https://" + impl_->hosts.front() + std::string(path);
}

std::vector<FakeRequest> HttpsFake::requests() const {
  std::lock_guard l(impl_->m);
  return impl_->requests;
}

bool HttpsFake::wait_for_requests(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock l(impl_->m);
  // Counts the requests since the fake was made, not since this call.
  return impl_->changed.wait_for(l, limit, [&] { return impl_->requests.size() >= n; });
}

bool HttpsFake::wait_until_idle(std::chrono::milliseconds limit) const {
  std::unique_lock l(impl_->m);
  // True at once when no client has connected yet, so wait for the request first.
  return impl_->changed.wait_for(l, limit, [&] { return impl_->open_fds.empty(); });
}

IpAddress HttpsFake::public_address() { return IpAddress::v4(93, 184, 215, 14); }

HttpClientConfig HttpsFake::client_config() const {
  HttpClientConfig c;
  c.extra_ca_bundle = impl_->ca_file;
  for (const auto& h : impl_->hosts) c.loopback_ports[h] = impl_->port;
  // The resolver holds its own copy of the names and compares them exactly, case included.
  c.resolver = [hosts = impl_->hosts](const std::string& host) {
    for (const auto& h : hosts)
      if (h == host) return std::vector<IpAddress>{public_address()};
    return std::vector<IpAddress>{};
  };
  c.proxy_from_env = false;
  return c;
}

}  // namespace larkspool::testing
