/*
 * Runs the media server over a temporary library and checks the exact answers a player would get.
 * Served builds the library, starts the server and attaches two lookups, one from VOD id to file
 * and one from footage name to file. A request has to pass the host and method gate, carry the
 * right token and resolve through a lookup before its file is checked, opened and sent whole or in
 * part. The tests change the database, the name table or the files between requests to show that
 * each request looks afresh.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "apps/desktop/server/media_server.h"
#include "apps/desktop/server/tests/raw_client.h"
#include "apps/desktop/server/vod_files.h"
#include "core/clock.h"
#include "core/db/open.h"
#include "core/paths/paths.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_raw::Conn;
using testing_raw::Reply;
using testing_raw::roundtrip;

void write_file(const fs::path& p, const std::string& bytes) {
  // The stream is a temporary and is closed at the end of the statement, so the bytes are in the
  // file before any request asks for them.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The pattern repeats every 251 bytes, which fits no round offset, so a body cut at the wrong
// place shows. Byte 500, for example, holds 249 and not 0.
std::string counting_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(i % 251);
  return s;
}

uint16_t port_of(const MediaServer& m) { return uint16_t(std::stoi(m.base().substr(m.base().rfind(':') + 1))); }

// A media server over a real library, attached as the application state attaches it: the
// VOD's file through the server's own reading connection, footage names through a table of
// the test's under a lock.
struct Served : testing::TestLibrary {
  // Guards footage_files, which the test's thread fills while the server's threads look names up.
  std::mutex footage_lock;
  std::map<std::string, fs::path, std::less<>> footage_files;  // name → what it resolves to
  // Counts the calls of both lookups. It is atomic because they run on the server's threads.
  std::atomic<int> lookups{0};
  // Declared after the table, lock and counter that its lookups use, so it is destroyed before
  // them.
  MediaServer server;
  // Has to stay below server: members are initialised in the order of declaration, and this one is
  // read from the server's address.
  uint16_t port;

  explicit Served(BeforeOpen before_open = {}, bool attach = true, LoopbackOptions options = {})
      : server(start_media_server(std::move(options), std::move(before_open))), port(port_of(server)) {
    // Tests write straight into these two folders, so they must exist before a test body runs.
    fs::create_directories(work());
    fs::create_directories(footage());
    if (attach) attach_state();
  }

  void resolve(const std::string& name, const fs::path& file) {
    std::lock_guard held(footage_lock);
    footage_files[name] = file;
  }

  void attach_state() {
    // The reader is opened once and lives inside the lambda, apart from the connection in lib.
    // Both lambdas keep a pointer to this object, so a Served must stay where it was built.
    server.attach(
        {[this, files = vod_files_reader(open_library_for_reading(folders))](int64_t vod) -> std::optional<fs::path> {
           ++lookups;
           return files(vod);
         },
         [this](std::string_view name) -> std::optional<fs::path> {
           ++lookups;
           std::lock_guard held(footage_lock);
           auto it = footage_files.find(name);
           if (it == footage_files.end()) return std::nullopt;
           return it->second;
         }});
  }

  // A VOD whose own file is `file`.
  int64_t vod_of(const fs::path& file) {
    // The row is written through lib while the server reads through its own connection, so a VOD
    // can be added at any time after attaching.
    int64_t id = add_vod();
    auto st = lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1");
    st.bind(1, id);
    st.bind(2, file.string());
    st.step();
    return id;
  }

  // Cuts the base off the address, which leaves the path from the slash before the token on, ready
  // for a request line.
  std::string vod_path(int64_t vod) const { return server.vod_url(vod).substr(server.base().size()); }
  std::string footage_path(const std::string& key) const {
    return server.footage_url(key).substr(server.base().size());
  }
  fs::path work() const { return work_folder(folders); }
  fs::path footage() const { return footage_folder(folders); }

  // The headers are pasted in just before the blank line, so each one has to bring its own line
  // end. The Host is the exact address and port that the gate asks for.
  Reply get(const std::string& path, const std::string& headers = "", const std::string& method = "GET") {
    return roundtrip(
        port, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers + "\r\n");
  }
  // Any status but 200 comes back as text such as "status 404", so a failed comparison shows what
  // the server answered.
  std::string body_of(const std::string& path) {
    Reply r = get(path);
    return r.status() == 200 ? r.body : "status " + std::to_string(r.status());
  }
};

std::string header(const Reply& r, const std::string& name) {
  // The line end in front ties the match to the start of a header line, so asking for "Length"
  // does not find Content-Length. The name must match in case. A missing header and an empty one
  // both give an empty string.
  std::string key = "\r\n" + name + ": ";
  size_t at = r.head.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return r.head.substr(at, r.head.find("\r\n", at) - at);
}

TEST(MediaServer, TokensAreFreshAtEveryStart) {
  Served a, b;
  const std::regex token("[0-9a-f]{32}");
  std::smatch m;
  // Kept in a variable because the match results point into the string and would dangle with a
  // temporary.
  const std::string url = a.server.vod_url(12);
  ASSERT_TRUE(std::regex_match(url, m, std::regex("http://127\\.0\\.0\\.1:[0-9]+/([0-9a-f]{32})/12"))) << url;
  const std::string footage = a.server.footage_url("12-0-1000");
  std::smatch f;
  ASSERT_TRUE(
      std::regex_match(footage, f, std::regex("http://127\\.0\\.0\\.1:[0-9]+/([0-9a-f]{32})/footage/12-0-1000")))
      << footage;
  // VODs and footage have separate tokens, so one address does not give away the other.
  EXPECT_NE(m[1].str(), f[1].str());
  EXPECT_NE(a.vod_path(12), b.vod_path(12));
  EXPECT_NE(a.footage_path("1-0-1"), b.footage_path("1-0-1"));
  EXPECT_NE(a.port, b.port);

  // An address of the other run reaches no file.
  write_file(b.dir / "v.mp4", "video");
  int64_t vod = b.vod_of(b.dir / "v.mp4");
  EXPECT_EQ(b.get(b.vod_path(vod)).status(), 200);
  // The VOD exists on this server and the Host is right, so only the token of the other run can
  // cause the 404.
  EXPECT_EQ(b.get(a.vod_path(vod)).status(), 404);
}

TEST(MediaServer, GateChecksHostAndMethod) {
  Served s;
  write_file(s.dir / "v.mp4", "video");
  const std::string path = s.vod_path(s.vod_of(s.dir / "v.mp4"));
  const std::string p = std::to_string(s.port);
  struct Case {
    std::string request;
    int status;
  };
  // Only the numeric address with its port passes. The name localhost, a missing port and a
  // missing Host header give 403, and a POST gives 405 although its Host is right.
  const Case cases[] = {
      {"GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 200},
      {"GET " + path + " HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n", 403},
      {"GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 403},
      {"GET " + path + " HTTP/1.1\r\n\r\n", 403},
      {"POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\n\r\n", 405},
  };
  for (const auto& c : cases) {
    Reply r = roundtrip(s.port, c.request);
    EXPECT_EQ(r.status(), c.status) << c.request;
    // This header belongs on every answer in the table, the refusals included.
    EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff") << c.request;
    if (c.status != 200) {
      EXPECT_EQ(r.body, "") << c.request;
    }
  }
}

TEST(MediaServer, Answers503UntilTheStateIsAttached) {
  Served s({}, /*attach=*/false);
  write_file(s.dir / "v.mp4", "video");
  int64_t vod = s.vod_of(s.dir / "v.mp4");
  Reply early = s.get(s.vod_path(vod));
  EXPECT_EQ(early.head,
            "HTTP/1.1 503 Service Unavailable\r\nX-Content-Type-Options: nosniff\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(s.get(s.footage_path("1-0-1")).status(), 503);
  // A 404 rather than a 503 shows that the token is checked before the attached state.
  EXPECT_EQ(s.get("/nothing/" + std::to_string(vod)).status(), 404);  // no token: never served
  s.attach_state();
  EXPECT_EQ(s.body_of(s.vod_path(vod)), "video");
}

TEST(MediaServer, RangeTable) {
  Served s;
  const std::string content = counting_bytes(1000);
  write_file(s.dir / "v.mp4", content);
  const std::string path = s.vod_path(s.vod_of(s.dir / "v.mp4"));
  struct Case {
    std::string range;
    int status;
    // The rows with 416 leave both ends at zero, and the loop goes on to the next case before it
    // would read them.
    uint64_t first = 0, last = 0;
  };
  // A malformed range, or one in another unit, is answered with 416 and the file's size, not with
  // the whole file.
  const Case cases[] = {
      {"bytes=0-499", 206, 0, 499},
      {"bytes=500-", 206, 500, 999},
      {"bytes=-200", 206, 800, 999},
      {"bytes=0-5000", 206, 0, 999},
      {"bytes= 10 - 20 ", 206, 10, 20},
      {"bytes=1000-", 416},
      {"bytes=5-3", 416},
      {"bytes=-0", 416},
      {"bytes=0-1,5-6", 416},
      {"bytes=abc", 416},
      {"items=0-1", 416},
      {"bytes =0-1", 416},
  };
  for (const auto& c : cases) {
    Reply r = s.get(path, "Range: " + c.range + "\r\n");
    ASSERT_EQ(r.status(), c.status) << c.range;
    if (c.status == 416) {
      EXPECT_EQ(r.head,
                "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n"
                "X-Content-Type-Options: nosniff\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
          << c.range;
      continue;
    }
    const std::string span = std::to_string(c.first) + "-" + std::to_string(c.last);
    EXPECT_EQ(header(r, "Content-Range"), "bytes " + span + "/1000") << c.range;
    // Both ends count, so 500 to 999 is 999 - 500 + 1 = 500 bytes.
    EXPECT_EQ(header(r, "Content-Length"), std::to_string(c.last - c.first + 1)) << c.range;
    EXPECT_EQ(r.body, content.substr(c.first, c.last - c.first + 1)) << c.range;
  }
  // The header's name in any case; only the first Range counts.
  Reply r = s.get(path, "RANGE: bytes=0-1\r\nRange: bytes=5-6\r\n");
  EXPECT_EQ(r.head,
            "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
            "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
            "Content-Range: bytes 0-1/1000\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\n");
}

TEST(MediaServer, WholeFilesHeadAndTypes) {
  Served s;
  const std::string content = counting_bytes(1000);
  write_file(s.dir / "v.mp4", content);
  const std::string path = s.vod_path(s.vod_of(s.dir / "v.mp4"));
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\nCache-Control: no-store\r\n"
      "X-Content-Type-Options: nosniff\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n";
  Reply whole = s.get(path);
  EXPECT_EQ(whole.head, head);
  EXPECT_EQ(whole.body, content);
  Reply only_head = s.get(path, "", "HEAD");
  // A HEAD gets the same head to the byte, with the length of 1000 that a GET would send.
  EXPECT_EQ(only_head.head, head);
  EXPECT_EQ(only_head.body, "");

  // The upper-case extension shows that the type is chosen whatever the case.
  write_file(s.dir / "empty.MKV", "");
  const std::string empty = s.vod_path(s.vod_of(s.dir / "empty.MKV"));
  EXPECT_EQ(s.get(empty).head,
            "HTTP/1.1 200 OK\r\nContent-Type: video/x-matroska\r\nAccept-Ranges: bytes\r\n"
            "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
  // An empty file has no first byte, so even a range open to the end cannot be met.
  Reply empty_range = s.get(empty, "Range: bytes=0-\r\n");
  EXPECT_EQ(empty_range.status(), 416);
  EXPECT_EQ(header(empty_range, "Content-Range"), "bytes */0");

  write_file(s.dir / "noext", "x");
  EXPECT_EQ(header(s.get(s.vod_path(s.vod_of(s.dir / "noext"))), "Content-Type"), "application/octet-stream");
}

TEST(MediaServer, PathsThatNameNoFile) {
  Served s;
  write_file(s.dir / "v.mp4", "video");
  int64_t vod = s.vod_of(s.dir / "v.mp4");
  const std::string id = std::to_string(vod);
  EXPECT_EQ(s.body_of(s.vod_path(vod)), "video");
  // The 34 characters are a slash, the token of 32 and another slash. A plus sign before the id is
  // accepted.
  EXPECT_EQ(s.body_of(s.vod_path(0).substr(0, 34) + "+" + id), "video");

  const std::string prefix = s.vod_path(0).substr(0, 34);  // "/{token1}/"
  const std::string other_token = "/" + std::string(32, 'a') + "/";
  // No footage name is entered in the table in this test, so none of the footage paths below can
  // resolve to a file.
  const std::string footage = s.footage_path("");
  const int64_t bare = s.add_vod();  // no media at all
  // The rows cover a missing or malformed id, a number too large for 64 bits, an id without a row
  // or without a file, attempts to climb up a folder, a wrong or missing token, and a token with
  // no slash after it.
  for (const std::string& path : std::vector<std::string>{
           prefix,
           prefix + id + "?t=5",
           prefix + id + "#x",
           prefix + "-",
           prefix + "+",
           prefix + id + "x",
           prefix + "99999999999999999999",
           prefix + "777",
           prefix + std::to_string(bare),
           prefix + "../" + id,
           prefix + "%2e%2e/" + id,
           other_token + id,
           "/" + id,
           std::string("/"),
           prefix.substr(0, 33) + id,
           footage,
           footage + "../" + id,
           footage + "1/2",
           footage + "1-0-1000a",
       }) {
    Reply r = s.get(path);
    EXPECT_EQ(r.head,
              "HTTP/1.1 404 Not Found\r\nX-Content-Type-Options: nosniff\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n")
        << path;
    EXPECT_EQ(r.body, "") << path;
  }
  // A malformed id is refused before anything is looked up.
  int before = s.lookups;
  EXPECT_EQ(s.get(prefix + "12a").status(), 404);
  EXPECT_EQ(s.lookups, before);
}

TEST(MediaServer, DatabaseFailureIsAMissingFile) {
  Served s;
  // Attaching again replaces the lookups that the constructor set. Both new ones throw, and the
  // server turns that into a 404 and goes on to answer the next request.
  s.server.attach({[](int64_t) -> std::optional<fs::path> { throw Error("disk I/O error"); },
                   [](std::string_view) -> std::optional<fs::path> { throw Error("disk I/O error"); }});
  EXPECT_EQ(s.get(s.vod_path(1)).status(), 404);
  EXPECT_EQ(s.get(s.footage_path("1-0-1000")).status(), 404);
}

TEST(MediaServer, VodFileThatIsALinkIs404WhateverItPointsAt) {
  Served s;
  write_file(s.dir / "real.mp4", "the video");
  fs::create_symlink(s.dir / "real.mp4", s.dir / "link.mkv");
  fs::create_symlink("/etc/passwd", s.dir / "passwd.mp4");
  fs::create_symlink(s.dir / "gone.mp4", s.dir / "dangling.mp4");
  fs::create_directory(s.dir / "folder.mp4");
  fs::create_symlink(s.dir / "folder.mp4", s.dir / "to-folder.mp4");
  // Refused are links to a file, to nothing and to a folder, as well as a folder itself and a
  // missing file. The link to a good video in the same folder is refused too, so the target plays
  // no part.
  for (const char* bad : {"link.mkv", "passwd.mp4", "dangling.mp4", "folder.mp4", "to-folder.mp4", "missing.mp4"})
    EXPECT_EQ(s.get(s.vod_path(s.vod_of(s.dir / bad))).status(), 404) << bad;

  // A user's file added through a link: the row holds where the link pointed, and plays.
  Reply added = s.get(s.vod_path(s.vod_of(fs::canonical(s.dir / "link.mkv"))));
  EXPECT_EQ(added.status(), 200);
  EXPECT_EQ(added.body, "the video");
  // The type comes from real.mp4, the resolved path in the row, and not from the name link.mkv.
  EXPECT_EQ(header(added, "Content-Type"), "video/mp4");

  // The VOD's file swapped for a link afterwards.
  write_file(s.dir / "stored.mp4", "stored");
  const std::string stored = s.vod_path(s.vod_of(s.dir / "stored.mp4"));
  EXPECT_EQ(s.body_of(stored), "stored");
  fs::remove(s.dir / "stored.mp4");
  fs::create_symlink("/etc/passwd", s.dir / "stored.mp4");
  // Path and row are unchanged since the request that succeeded, so the check for links is made at
  // each request and not only when the file is added.
  Reply swapped = s.get(stored);
  EXPECT_EQ(swapped.status(), 404);
  EXPECT_EQ(swapped.body, "");
  EXPECT_EQ(s.get(stored, "", "HEAD").status(), 404);
}

TEST(MediaServer, FootageIsTheFileItsNameResolvesTo) {
  Served s;
  const std::string name = "9-0-1000";
  // The name is not in the table yet. The same path works below once it has been resolved.
  EXPECT_EQ(s.get(s.footage_path(name)).status(), 404);
  write_file(s.work() / "footage-9-0-1000.mp4", "done");
  s.resolve(name, s.work() / "footage-9-0-1000.mp4");
  Reply done = s.get(s.footage_path(name));
  EXPECT_EQ(done.body, "done");
  EXPECT_EQ(header(done, "Content-Type"), "video/mp4");
  // The name is handed on as it came, whatever it holds.
  write_file(s.dir / "odd.mkv", "odd");
  s.resolve("1-0-1000a", s.dir / "odd.mkv");
  EXPECT_EQ(s.body_of(s.footage_path("1-0-1000a")), "odd");
}

TEST(MediaServer, LinksAmongFootageAre404) {
  Served s;
  write_file(s.dir / "real.mkv", "real");
  fs::create_symlink(s.dir / "real.mkv", s.work() / "footage-9-0-1000.mkv");
  s.resolve("9-0-1000", s.work() / "footage-9-0-1000.mkv");
  EXPECT_EQ(s.get(s.footage_path("9-0-1000")).status(), 404);
  // A folder that the table resolves to is refused just as a link is, so a name in the table does
  // not replace the check of the file itself.
  fs::create_directory(s.work() / "footage-8-0-1000.d");
  s.resolve("8-0-1000", s.work() / "footage-8-0-1000.d");
  EXPECT_EQ(s.get(s.footage_path("8-0-1000")).status(), 404);
}

TEST(MediaServer, GrowingFileIsServedAtItsSizeOfNow) {
  Served s;
  const fs::path part = s.footage() / "5-0-60000.part.mkv";
  const std::string first = counting_bytes(1000);
  write_file(part, first);
  s.resolve("5-0-60000", part);
  const std::string path = s.footage_path("5-0-60000");
  EXPECT_EQ(s.body_of(path), first);
  // The file has 1000 bytes at this point, so byte 1500 does not exist yet. The same request
  // succeeds below once the file has grown.
  Reply past = s.get(path, "Range: bytes=1500-\r\n");
  EXPECT_EQ(past.status(), 416);
  EXPECT_EQ(header(past, "Content-Range"), "bytes */1000");

  std::ofstream(part, std::ios::binary | std::ios::app) << std::string(1000, 'n');
  Reply later = s.get(path, "Range: bytes=1500-\r\n");
  // The size is read anew at each request. With 2000 bytes the open range runs from 1500 to 1999,
  // which is 500 bytes, all from the appended half.
  EXPECT_EQ(later.status(), 206);
  EXPECT_EQ(header(later, "Content-Range"), "bytes 1500-1999/2000");
  EXPECT_EQ(later.body, std::string(500, 'n'));
}

TEST(MediaServer, FileSwappedBetweenCheckAndOpenIs404) {
  auto swap = std::make_shared<std::atomic<bool>>(false);
  // Held through a pointer because the hook has to exist before Served does, while the folder for
  // the path is known only afterwards.
  auto other = std::make_shared<fs::path>();
  Served s([swap, other](const fs::path& file) {
    // The exchange clears the flag as it reads it, so one request alone meets the swap. The rename
    // puts another regular file in place in one step, so the path is never empty and the server
    // has to notice that the file is a different one.
    if (swap->exchange(false)) fs::rename(*other, file);
  });
  *other = s.dir / "other.mp4";
  write_file(s.dir / "v.mp4", "video");
  write_file(*other, "other");
  const std::string path = s.vod_path(s.vod_of(s.dir / "v.mp4"));
  EXPECT_EQ(s.body_of(path), "video");
  swap->store(true);
  EXPECT_EQ(s.get(path).status(), 404);
  EXPECT_FALSE(swap->load());           // the swap did happen
  EXPECT_EQ(s.body_of(path), "other");  // and the file now there is served from then on
}

TEST(MediaServer, ThirtyThreeIdleConnections) {
  Served s;
  write_file(s.dir / "v.mp4", "video");
  const std::string path = s.vod_path(s.vod_of(s.dir / "v.mp4"));
  std::vector<std::unique_ptr<Conn>> idle;
  // These connections send nothing, yet each one takes a place, so the next finds the server full.
  for (size_t i = 0; i < kMediaConnections; ++i) idle.push_back(std::make_unique<Conn>(s.port));
  Conn extra(s.port);
  std::string busy = extra.read_all(10s);
  EXPECT_EQ(busy, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(busy.size(), 74u);
  EXPECT_TRUE(extra.closed);

  // Destroying the connection closes its socket, which lets the server's thread stop waiting for a
  // request.
  idle.pop_back();  // one goes: its place is free again once its thread ends
  int status = 0;
  // Requests that come before the place is free get the 503, so the poll repeats until one is
  // served.
  poll_until(*system_clock(), 20s, 10ms, [&] { return (status = s.get(path).status()) == 200; });
  EXPECT_EQ(status, 200);
}

TEST(MediaServer, ReadersThatStopReadingLoseTheirPlaces) {
  LoopbackOptions options;
  // Short enough for the stalled places to come free well within the 30 s that the poll below
  // allows.
  options.send_timeout = 300ms;
  Served s({}, true, options);
  constexpr size_t size = 32 << 20;  // far more than the socket buffers hold
  { std::ofstream(s.dir / "big.mkv"); }
  // Sets the length without writing 32 MiB; the file reads as zeros, and its content is never
  // checked.
  fs::resize_file(s.dir / "big.mkv", size);
  write_file(s.dir / "small.mp4", "small");
  const std::string big = s.vod_path(s.vod_of(s.dir / "big.mkv"));
  const std::string small = s.vod_path(s.vod_of(s.dir / "small.mp4"));
  const std::string request = "GET " + big + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(s.port) + "\r\n\r\n";
  std::vector<std::unique_ptr<Conn>> stalled;
  // Fills every place with a download that cannot finish, so the small file has to wait until a
  // send times out.
  for (size_t i = 0; i < kMediaConnections; ++i) {
    stalled.push_back(std::make_unique<Conn>(s.port, /*small_buffer=*/true));
    stalled.back()->send(request);  // and never read
  }
  // Without the send timeout every place would stay taken and this would never be served.
  std::string small_body;
  poll_until(*system_clock(), 30s, 10ms, [&] { return (small_body = s.body_of(small)) == "small"; });
  EXPECT_EQ(small_body, "small");
}

}  // namespace
}  // namespace larkspool
