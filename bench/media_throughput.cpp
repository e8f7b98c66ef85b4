// The media server serving one large file over loopback, whole and in 1 MiB ranges, to 1
// and 8 clients at once, next to `cat file > /dev/null` and, when given, nginx serving the
// same file in the same run with the same clients. Every client reads the whole file; the
// rate is all clients' bytes over the wall time, best of the runs.
//   media_throughput [--nginx PATH] [--mib N] [--runs N] [--dir FOLDER]
// bench/media_throughput.sh installs Debian's nginx when it is missing and runs this.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "apps/desktop/server/media_server.h"
#include "apps/desktop/server/vod_files.h"
#include "core/clock.h"
#include "core/db/open.h"
#include "core/process/spawn.h"
#include "core/thread.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

const Clock& timer = *system_clock();
constexpr uint64_t MiB = 1 << 20;

struct Options {
  std::optional<fs::path> nginx;
  uint64_t mib = 1024;
  int runs = 3;
  fs::path dir = fs::temp_directory_path() / "larkspool-bench-media";
};

// Where a client asks: the port and the path, and the Host the server wants.
struct Target {
  uint16_t port = 0;
  std::string path, host;
};

int connect_to(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
  return fd;
}

// One request on a fresh connection; answers the body bytes read (the body is dropped).
uint64_t fetch(const Target& t, const std::string& range, std::vector<char>& buf) {
  int fd = connect_to(t.port);
  std::string req = "GET " + t.path + " HTTP/1.1\r\nHost: " + t.host + "\r\n";
  if (!range.empty()) req += "Range: bytes=" + range + "\r\n";
  req += "Connection: close\r\n\r\n";
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) throw std::runtime_error("send failed");
  std::string head;
  bool in_head = true;
  uint64_t body = 0;
  for (ssize_t n; (n = ::recv(fd, buf.data(), buf.size(), 0)) > 0;) {
    if (!in_head) {
      body += uint64_t(n);
      continue;
    }
    head.append(buf.data(), size_t(n));
    size_t end = head.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    body += head.size() - (end + 4);
    head.resize(end + 4);
    in_head = false;
  }
  ::close(fd);
  const char* want = range.empty() ? "HTTP/1.1 200" : "HTTP/1.1 206";
  if (head.rfind(want, 0) != 0) throw std::runtime_error("unexpected answer: " + head.substr(0, 40));
  return body;
}

// `clients` threads, each reading the whole file whole or in 1 MiB ranges; MB/s.
double serve_rate(const Target& t, uint64_t size, int clients, bool ranges) {
  std::atomic<uint64_t> total{0};
  std::atomic<bool> failed{false};
  Clock::Mono start = timer.now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.push_back(start_thread("bench-client", [&] {
      std::vector<char> buf(256 << 10);
      try {
        if (!ranges) {
          total += fetch(t, "", buf);
          return;
        }
        for (uint64_t at = 0; at < size; at += MiB)
          total += fetch(t, std::to_string(at) + "-" + std::to_string(std::min(size, at + MiB) - 1), buf);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "client: %s\n", e.what());
        failed = true;
      }
    }));
  }
  for (auto& th : threads) th.join();
  double seconds = std::chrono::duration<double>(timer.now() - start).count();
  if (failed || total != size * uint64_t(clients)) throw std::runtime_error("a client read too little");
  return double(total) / 1e6 / seconds;
}

double cat_rate(const fs::path& file, uint64_t size) {
  Command cmd(fs::path("/bin/cat"));
  cmd.arg(file.string());
  cmd.stdout_mode = Stdio::Null;
  Clock::Mono start = timer.now();
  if (!spawn(cmd).wait().success()) throw std::runtime_error("cat failed");
  return double(size) / 1e6 / std::chrono::duration<double>(timer.now() - start).count();
}

void make_file(const fs::path& file, uint64_t size) {
  if (fs::exists(file) && fs::file_size(file) == size) return;
  std::vector<char> block(MiB);
  uint32_t x = 12345;
  for (char& c : block) c = char((x = x * 1664525 + 1013904223) >> 24);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (uint64_t done = 0; done < size; done += MiB) out.write(block.data(), std::streamsize(MiB));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The machine's load next to the numbers: other work on it weighs on both servers.
std::string load_average() {
  std::string line;
  std::getline(std::ifstream("/proc/loadavg"), line);
  return line.substr(0, line.find(' ', line.find(' ', line.find(' ') + 1) + 1));
}

uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// nginx as Debian configures it for static files (sendfile, tcp_nopush, automatic workers),
// serving the folder on `port`, without logging each request.
Child start_nginx(const fs::path& nginx, const fs::path& dir, uint16_t port) {
  fs::path conf = dir / "nginx.conf";
  std::ofstream(conf) << "daemon off;\nworker_processes auto;\npid " << (dir / "nginx.pid").string() << ";\nerror_log "
                      << (dir / "nginx-error.log").string()
                      << ";\nevents { worker_connections 768; }\nhttp {\n  sendfile on;\n"
                         "  tcp_nopush on;\n  access_log off;\n  default_type application/octet-stream;\n"
                         "  client_body_temp_path "
                      << (dir / "body").string() << ";\n  server {\n    listen 127.0.0.1:" << port << ";\n    root "
                      << dir.string() << ";\n  }\n}\n";
  Command cmd(nginx);
  cmd.args = {"-p", dir.string(), "-e", (dir / "nginx-error.log").string(), "-c", conf.string()};
  cmd.stdout_mode = Stdio::Inherit;
  cmd.stderr_mode = Stdio::Inherit;
  Child child = spawn(cmd);
  bool up = poll_until(timer, std::chrono::seconds(10), std::chrono::milliseconds(20), [&] {
    try {
      ::close(connect_to(port));
      return true;
    } catch (const std::exception&) {
      return false;
    }
  });
  if (!up) throw std::runtime_error("nginx did not start; see " + (dir / "nginx-error.log").string());
  return child;
}

// The media server in a process of its own, as the web view reaches it from another:
// this program again with "--serve FILE", which prints the file's address and waits. The
// file is a VOD's of a library beside it, found for each request as the program finds it.
[[noreturn]] void serve_alone(const fs::path& file) {
  const fs::path root = file.parent_path() / "library";
  fs::remove_all(root);
  LibraryFolders folders{root / "data", root / "storage", std::nullopt};
  fs::create_directories(folders.data);
  fs::create_directories(folders.storage);
  Library lib = open_library(folders);
  auto vod = lib.prepare(
      "INSERT INTO vods (id, platform, platform_id, url, title, status, added_at, source_path) VALUES (1, 'local', "
      "'m', '', 'media', 'done', 0, ?1)");
  vod.bind(1, file.string()).step();
  MediaServer media = start_media_server();
  media.attach({vod_files_reader(open_library_for_reading(folders)), {}});
  std::printf("%s\n", media.vod_url(1).c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}

Child start_media_process(const fs::path& file, Target& target) {
  Command cmd(fs::read_symlink("/proc/self/exe"));
  cmd.args = {"--serve", file.string()};
  cmd.stderr_mode = Stdio::Inherit;
  Child child = spawn(cmd);
  Fd out = child.take_stdout();
  std::string line;
  char c;
  while (::read(out.get(), &c, 1) == 1 && c != '\n') line += c;
  // "http://127.0.0.1:{port}/{token}/1"
  size_t host = line.find("//") + 2, path = line.find('/', host);
  if (line.rfind("http://", 0) != 0 || path == std::string::npos)
    throw std::runtime_error("the media server process said: " + line);
  target.host = line.substr(host, path - host);
  target.port = uint16_t(std::stoi(target.host.substr(target.host.find(':') + 1)));
  target.path = line.substr(path);
  return child;
}

Options read_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--nginx") o.nginx = fs::path(v);
    else if (k == "--mib") o.mib = std::stoull(v);
    else if (k == "--runs") o.runs = std::stoi(v);
    else if (k == "--dir") o.dir = v;
    else throw std::runtime_error("unknown option " + k);
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 3 && std::string(argv[1]) == "--serve") serve_alone(argv[2]);
  Options o = read_options(argc, argv);
  const uint64_t size = o.mib * MiB;
  fs::create_directories(o.dir);
  // nginx's workers run as another user: they must reach the file.
  fs::permissions(o.dir, fs::perms(0755));
  const fs::path file = o.dir / "media.mkv";
  make_file(file, size);
  fs::permissions(file, fs::perms(0644));

  Target ours;
  Child media = start_media_process(file, ours);

  std::optional<Child> nginx;
  std::optional<Target> theirs;
  if (o.nginx) {
    uint16_t port = free_port();
    nginx = start_nginx(*o.nginx, o.dir, port);
    theirs = Target{port, "/media.mkv", "127.0.0.1:" + std::to_string(port)};
  }

  cat_rate(file, size);  // the file into the page cache first
  std::printf("media throughput, %llu MiB file over loopback, MB/s, best of %d; load %s\n\n",
              static_cast<unsigned long long>(o.mib), o.runs, load_average().c_str());
  std::printf("%-26s %10s %10s %8s\n", "", "larkspool", "nginx", "ratio");
  double cat = 0;
  for (int r = 0; r < o.runs; ++r) cat = std::max(cat, cat_rate(file, size));
  std::printf("%-26s %10.0f\n", "cat file > /dev/null", cat);
  struct Mode {
    const char* name;
    int clients;
    bool ranges;
  };
  for (Mode m : {Mode{"whole, 1 client", 1, false}, Mode{"whole, 8 clients", 8, false},
                 Mode{"1 MiB ranges, 1 client", 1, true}, Mode{"1 MiB ranges, 8 clients", 8, true}}) {
    // The two servers take turns, so a busy moment of the machine does not fall on one.
    double a = 0, b = 0;
    for (int r = 0; r < o.runs; ++r) {
      a = std::max(a, serve_rate(ours, size, m.clients, m.ranges));
      if (theirs) b = std::max(b, serve_rate(*theirs, size, m.clients, m.ranges));
    }
    if (theirs) std::printf("%-26s %10.0f %10.0f %8.2f\n", m.name, a, b, a / b);
    else std::printf("%-26s %10.0f %10s\n", m.name, a, "-");
  }
  std::printf("\nload afterwards %s\n", load_average().c_str());
  if (nginx) {
    // Its master ends its workers and reaps them; killed at once they would stay zombies.
    ::kill(nginx->pid(), SIGTERM);
    nginx->wait();
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "media_throughput: %s\n", e.what());
  return 1;
}
