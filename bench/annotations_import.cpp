// Importing an annotations file at every limit of its format (200,000 lines, one of 2,000
// words, 2,000 chapters, 5,000 highlights, 1,000 cast members, 10,000 stretches of activity,
// 1,000 other points of view, 100 contexts, a highlight naming 100 people, a cast member of
// 100 other names, a text of 10,000 characters) with a chat file of 2,000,000 messages,
// through the disk import command. Prints the seconds, the peak memory of the process, and
// the longest time another user of the library waited for its lock meanwhile.
//
//   annotations_import [messages]
#include <sys/resource.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/annotations/annotations.h"
#include "core/db/open.h"
#include "core/db/row.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

// Appends to a file through a buffer, so the generator holds no more than the buffer.
struct Out {
  std::FILE* f;
  std::string buf;
  explicit Out(const fs::path& p) : f(std::fopen(p.c_str(), "wb")) {}
  ~Out() {
    flush();
    std::fclose(f);
  }
  Out& operator<<(std::string_view s) {
    buf += s;
    if (buf.size() > (1 << 20)) flush();
    return *this;
  }
  Out& operator<<(int64_t v) {
    char tmp[24];
    buf.append(tmp, std::to_chars(tmp, tmp + sizeof tmp, v).ptr);
    return *this;
  }
  void flush() {
    std::fwrite(buf.data(), 1, buf.size(), f);
    buf.clear();
  }
};

void write_annotations(const fs::path& p) {
  Out o(p);
  o << "{\"format\":\"larkspool-annotations\",\"version\":1,\"source\":{\"platform\":\"twitch\",\"id\":\"v1234567\","
       "\"channel\":\"bench\",\"title\":\"Bench\",\"duration\":720000,\"recorded_at\":\"2024-05-01T10:00:00Z\"},";
  o << "\"produced\":{\"by\":\"bench\",\"long\":\"" << std::string(10'000, 'x') << "\"},";
  o << "\"transcript\":{\"segments\":[";
  for (int64_t i = 0; i < 200'000; ++i) {
    if (i) o << ",";
    o << "{\"start\":" << i * 3 << ",\"end\":" << i * 3 + 2 << ",\"text\":\"line " << i
      << " of the bench\",\"words\":[";
    const int64_t words = i == 0 ? 2'000 : 4;
    for (int64_t w = 0; w < words; ++w)
      o << (w ? "," : "") << "{\"text\":\"w" << w << "\",\"start\":" << i * 3 << ",\"end\":" << i * 3 + 1 << "}";
    o << "],\"speaker\":\"S" << i % 7 << "\"}";
  }
  o << "]},\"chapters\":[";
  for (int64_t i = 0; i < 2'000; ++i)
    o << (i ? "," : "") << "{\"start\":" << i * 300 << ",\"title\":\"Chapter " << i << "\",\"icon\":\"⭐\"}";
  o << "],\"highlights\":[";
  for (int64_t i = 0; i < 5'000; ++i) {
    o << (i ? "," : "") << "{\"start\":" << i * 100 << ",\"end\":" << i * 100 + 30 << ",\"title\":\"H" << i
      << "\",\"kind\":\"funny\",\"why\":\"because\",\"cast\":[";
    for (int64_t c = 0; c < (i == 0 ? 100 : 2); ++c) o << (c ? "," : "") << "\"P" << c << "\"";
    o << "]}";
  }
  o << "],\"cast\":[";
  for (int64_t i = 0; i < 1'000; ++i) {
    o << (i ? "," : "") << "{\"name\":\"P" << i << "\",\"role\":\"guest\",\"aliases\":[";
    for (int64_t a = 0; a < (i == 0 ? 100 : 1); ++a) o << (a ? "," : "") << "\"a" << a << "\"";
    o << "],\"account\":{\"platform\":\"twitch\",\"login\":\"p" << i << "\"},\"streamer\":\"p" << i << "\"}";
  }
  o << "],\"activity\":[";
  for (int64_t i = 0; i < 10'000; ++i)
    o << (i ? "," : "") << "{\"start\":" << i * 60 << ",\"end\":" << i * 60 + 50
      << ",\"kind\":\"game\",\"name\":\"G\"}";
  o << "],\"povs\":[";
  for (int64_t i = 0; i < 1'000; ++i)
    o << (i ? "," : "") << "{\"player\":\"P" << i << "\",\"account\":{\"platform\":\"twitch\",\"login\":\"p" << i
      << "\"},\"video\":{\"platform\":\"twitch\",\"id\":\"" << 1000 + i
      << "\"},\"start\":\"2024-05-01T10:00:00Z\",\"duration\":3600}";
  o << "],\"contexts\":[";
  for (int64_t i = 0; i < 100; ++i) o << (i ? "," : "") << "\"c" << i << "\"";
  o << "]}";
}

void write_chat(const fs::path& p, int64_t messages) {
  Out o(p);
  o << "[";
  for (int64_t i = 0; i < messages; ++i)
    o << (i ? "," : "") << "{\"time\":" << i / 3 << ",\"author\":\"viewer" << i % 5000 << "\",\"color\":\"#aabbcc\","
      << "\"parts\":[{\"type\":\"text\",\"text\":\"message " << i << " says hello\"}]}";
  o << "]";
}

double peak_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t messages = argc > 1 ? std::atoll(argv[1]) : 2'000'000;
  testing::TempDir dir;
  LibraryFolders folders{dir.path() / "data", dir.path() / "storage", dir.path() / "videos"};
  for (const fs::path& p : {folders.data, folders.storage, *folders.videos}) fs::create_directories(p);
  const fs::path file = dir.path() / "bench.json";
  write_annotations(file);
  write_chat(dir.path() / "bench.chat.json", messages);
  std::printf("annotations file %.1f MiB, chat file %.1f MiB (%lld messages); peak before the import %.0f MiB\n",
              double(fs::file_size(file)) / 1048576.0,
              double(fs::file_size(dir.path() / "bench.chat.json")) / 1048576.0, static_cast<long long>(messages),
              peak_mib());

  auto [to_download, download] = channel<Wake>();
  auto [to_transcribe, transcribe] = channel<Wake>();
  // The library is made before the reading connections open it: arguments have no order.
  auto library = open_library(folders);
  auto state = std::make_shared<larkspool::desktop::AppState>(
      folders, std::move(library), open_reading_connection(folders), open_reading_connection(folders),
      TranscriptionThreads{std::make_shared<WorkerRuns>(), {std::move(to_download), std::move(to_transcribe)}});

  // Another user of the library, taking its lock over and over: its longest wait is the
  // longest the import held the lock.
  std::atomic<bool> done{false};
  double longest_ms = 0;
  std::thread watcher([&] {
    while (!done) {
      auto t0 = std::chrono::steady_clock::now();
      { auto held = state->write_library.lock(); }
      auto t1 = std::chrono::steady_clock::now();
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(t1 - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  Json answer = larkspool::desktop::cmd_import_annotations_file(*state, file.string());
  auto t1 = std::chrono::steady_clock::now();
  done = true;
  watcher.join();
  int64_t rows = 0;
  {
    auto lib = state->write_library.lock();
    rows = db::first_row(*lib, "SELECT count(*) FROM chat", [](const db::Row& r) { return r.i64(0); }).value_or(0);
  }
  std::printf(
      "import: %.1f s, peak memory %.0f MiB, longest wait for the library's lock %.0f ms, %lld chat rows, "
      "created %s\n",
      std::chrono::duration<double>(t1 - t0).count(), peak_mib(), longest_ms, static_cast<long long>(rows),
      answer["created"].get<bool>() ? "true" : "false");
  std::fflush(stdout);
  std::_Exit(0);
}
