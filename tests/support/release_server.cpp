// A loopback release server for GUI tests: serves a folder over https on 127.0.0.1 under the
// release hosts' names (core/hosts.h), with the test CA of tests/support/https_fake.h. It
// prints one JSON line, {"port", "ca", "hosts"}, then serves until its standard input closes.
//
//   larkspool_release_server ROOT [CONTROL [HOST,HOST...]]
//
// GET /a/b answers ROOT/a/b (404 when missing or outside ROOT), HEAD its head alone; a POST
// answers the file as a GET would (a site's API answers for the GUI tests). The third argument
// names more hosts to serve besides the release hosts. Each file
// answers an ETag made from its bytes, and a GET or HEAD whose If-None-Match names it gets 304;
// files answer to pages of any origin.
// CONTROL, read again at each request, is a JSON map of paths to what goes wrong with them:
// "damage" (one byte flipped halfway), "stall" (half the body, then nothing), {"stall_after": n}
// (n bytes, then nothing), {"status": n} (that status, no body); the path "*" stands for every
// path without an entry of its own.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "core/hosts.h"
#include "core/json.h"
#include "core/sha256.h"
#include "tests/support/https_fake.h"

namespace fs = std::filesystem;
using namespace larkspool;
using testing::FakeRequest;
using testing::FakeResponse;

namespace {

Json control_for(const fs::path& control, const std::string& path) {
  std::error_code ec;
  if (control.empty() || !fs::exists(control, ec)) return nullptr;
  try {
    Json all = parse_json(read_file(control)).root;
    if (all.is_object() && all.contains(path)) return all[path];
    if (all.is_object() && all.contains("*")) return all["*"];
  } catch (const std::exception& e) {
    std::cerr << "release server: " << as_error(e).message() << "\n";
  }
  return nullptr;
}

FakeResponse answer(const fs::path& root, const fs::path& control, const FakeRequest& req) {
  if (req.method != "GET" && req.method != "HEAD" && req.method != "POST")
    return FakeResponse::text("only GET, HEAD and POST", 405);
  const Json how = control_for(control, req.path);
  if (how.is_object() && how.contains("status")) return FakeResponse::text("", how["status"].get<int>());
  const fs::path file = (root / fs::path(req.path).relative_path()).lexically_normal();
  const auto [end, _] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  std::error_code ec;
  if (end != root.end() || !fs::is_regular_file(file, ec)) return FakeResponse::text("not found", 404);
  FakeResponse r = FakeResponse::text(read_file(file));
  const std::string etag = "\"" + to_hex(sha256(r.body)).substr(0, 16) + "\"";
  if (req.header("If-None-Match") == etag) {
    FakeResponse same = FakeResponse::text("", 304);
    same.headers = {{"ETag", etag}, {"Access-Control-Allow-Origin", "*"}};
    return same;
  }
  // The page's own requests (a site's stream played in the page) come from another origin.
  r.headers = {{"Content-Type", "application/octet-stream"}, {"ETag", etag}, {"Access-Control-Allow-Origin", "*"}};
  if (how == "damage" && !r.body.empty()) {
    r.body[r.body.size() / 2] = char(r.body[r.body.size() / 2] ^ 0x5a);
  } else if (how == "stall" || (how.is_object() && how.contains("stall_after"))) {
    const size_t at = how.is_object() ? how["stall_after"].get<size_t>() : r.body.size() / 2;
    r.content_length = r.body.size();
    r.body.resize(std::min(at, r.body.size()));
    r.stall = true;
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: larkspool_release_server ROOT [CONTROL [HOST,HOST...]]\n";
    return 2;
  }
  const fs::path root = fs::absolute(argv[1]).lexically_normal();
  const fs::path control = argc > 2 ? fs::absolute(argv[2]) : fs::path();
  std::vector<std::string> hosts = {std::string(kReleaseCodeHost), std::string(kPackageFileHost),
                                    std::string(kMakerModelHost), std::string(kMakerDownloadHost)};
  if (argc > 3)
    for (std::string_view rest = argv[3]; !rest.empty();) {
      const size_t comma = std::min(rest.find(','), rest.size());
      if (comma > 0) hosts.emplace_back(rest.substr(0, comma));
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
  testing::HttpsFake fake(hosts);
  fake.route_rest([&](const FakeRequest& req) { return answer(root, control, req); });
  Json ready = {{"port", fake.port()}, {"ca", fake.client_config().extra_ca_bundle.string()}, {"hosts", hosts}};
  std::cout << write_json(ready) << std::endl;
  char buf[256];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  // Stalled answers hold their connections: end without waiting for them, taking the
  // certificates' folder along.
  std::error_code ec;
  fs::remove_all(fake.client_config().extra_ca_bundle.parent_path(), ec);
  std::fflush(nullptr);
  _exit(0);
}
