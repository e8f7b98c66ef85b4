// Reading an annotations file at every limit and a chat file of two million messages: the
// seconds and the peak memory of each, every reading in a child process of its own so its
// peak is its own. The baselines: a child that only reads the same bytes, and one that
// does nothing.
//   annotations_files [FOLDER]   (the generated files go there, by default the temp folder)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/annotations/annotations_file.h"
#include "core/annotations/chat_file.h"
#include "core/files.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

// What one child cost: wall seconds from just before the fork until it was reaped, and peak
// resident memory in units of 1024 KiB.
struct Run {
  double seconds;
  double peak_mb;
};

// Runs the step in a child; its wall time and its peak resident memory.
Run in_child(const std::function<void()>& step) {
  // The step works on the child's copy of memory, so nothing it computes comes back here. The exit
  // status is its one way to report failure, which is why the steps check their own counts.
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    try {
      step();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      _exit(1);
    }
    // `_exit` skips the exit handlers and the flush of stdio, so output still buffered in the
    // parent at the fork is not printed a second time by the child.
    _exit(0);
  }
  int status = 0;
  rusage use{};
  // `wait4` gives the usage of this one child. `getrusage(RUSAGE_CHILDREN)` would give the largest
  // peak of all children reaped so far, and a small step after a big one would show the big one's.
  wait4(pid, &status, 0, &use);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // A child ended by a signal has no exit status, so `WIFEXITED` is asked first. Either failure
  // ends the whole bench, as a partial run would give false figures.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "a step failed\n");
    std::exit(1);
  }
  // Linux reports `ru_maxrss` in KiB: 204800 becomes 200.
  return {seconds, double(use.ru_maxrss) / 1024};
}

// A JSON array of the same element: 3 and `x` give `[x,x,x]`, and 0 gives `[]`.
std::string n_times(size_t n, const std::string& element) {
  std::string out = "[";
  for (size_t k = 0; k < n; ++k) {
    if (k) out += ',';
    out += element;
  }
  return out + "]";
}

// Every list at its limit, one line with the most words, one highlight with the most
// people, one cast member with the most other names, and one text of the most characters.
std::string annotations_at_every_limit() {
  const std::string word = R"({"text":"word","start":1.25,"end":1.5})";
  std::string lines = "[";
  for (size_t k = 0; k < 200'000; ++k) {
    if (k) lines += ',';
    lines += R"({"start":)" + std::to_string(k) + R"(,"end":)" + std::to_string(k + 1) +
             R"(,"text":"a line of the transcript with some words in it","speaker":"Ann","words":)" +
             n_times(k == 0 ? 2'000 : 8, word) + "}";
  }
  lines += "]";
  std::string highlights = "[";
  for (size_t k = 0; k < 5'000; ++k) {
    if (k) highlights += ',';
    highlights += R"({"start":1,"end":2,"title":"a highlight","kind":"funny","why":"because","cast":)" +
                  n_times(k == 0 ? 100 : 2, "\"Ann\"") + "}";
  }
  highlights += "]";
  std::string cast = "[";
  for (size_t k = 0; k < 1'000; ++k) {
    if (k) cast += ',';
    cast +=
        R"({"name":"Person","role":"guest","player":"P","account":{"platform":"twitch","login":"p1"},"streamer":"p-1","aliases":)" +
        n_times(k == 0 ? 100 : 2, "\"Alias\"") + "}";
  }
  cast += "]";
  std::string contexts = "[";
  for (size_t k = 0; k < 100; ++k) contexts += (k ? ",\"c" : "\"c") + std::to_string(k) + "\"";
  contexts += "]";
  // The first piece stops inside the title's open quotes. The 10,000 characters fill it and the
  // next piece starts with the closing quote.
  return R"({"format":"larkspool-annotations","version":1,"source":{"platform":"twitch","id":"1","title":")" +
         std::string(10'000, 'x') +
         R"(","duration":7200,"recorded_at":"2024-01-01T00:00:00Z"},"produced":{"by":"bench"},)" +
         R"("transcript":{"segments":)" + lines + "}," + R"("chapters":)" +
         n_times(2'000, R"({"start":1,"title":"A chapter","icon":"x"})") + "," + R"("highlights":)" + highlights +
         R"(,"cast":)" + cast + "," + R"("activity":)" +
         n_times(10'000, R"({"start":1,"end":2,"kind":"game","name":"Chess"})") + "," + R"("povs":)" +
         n_times(
             1'000,
             R"({"player":"P","account":{"platform":"kick","login":"p"},"video":{"platform":"kick","id":"a1"},"start":"2024-01-01T00:00:00Z","duration":60})") +
         R"(,"contexts":)" + contexts + "}";
}

void write_chat(const fs::path& path, size_t n) {
  std::string text = "[";
  const std::string message =
      R"({"time":1234.5,"author":"someone","color":"#a0b0c0","parts":[{"type":"text","text":"hello there, how is it going"},)"
      R"({"type":"emote","name":"Kappa","url":"https://static-cdn.jtvnw.net/emoticons/v2/25/default/dark/1.0"}],"kind":"message"})";
  FILE* f = std::fopen(path.c_str(), "wb");
  for (size_t k = 0; k < n; ++k) {
    text += message;
    // The last message brings the closing bracket, so n must be at least 1. For n = 2 the file is
    // `[m,`, a new line, then `m]`.
    text += k + 1 < n ? ",\n" : "]\n";
    // Written out at about 1 MiB, so the parent stays small: a forked child starts with the
    // parent's resident pages counted in its own peak.
    if (text.size() > (1 << 20)) {
      std::fwrite(text.data(), 1, text.size(), f);
      text.clear();
    }
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A run of 3 s and 300 MB over a base of 1.5 s and 120 MB prints x2.00 and +180.0 MB.
void print(const char* what, Run run, Run base) {
  std::printf("%-44s %8.2f s %8.1f MB peak   (x%.2f time, +%.1f MB over the baseline)\n", what, run.seconds,
              run.peak_mb, run.seconds / base.seconds, run.peak_mb - base.peak_mb);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const fs::path annotations = folder / "bench-annotations.json", chat = folder / "bench-annotations.chat.json";
  // The generated text is a temporary, destroyed before the first fork.
  write_file_atomic(annotations, annotations_at_every_limit());
  write_chat(chat, 2'000'000);
  std::printf("annotations file %.1f MB, chat file %.1f MB\n", double(fs::file_size(annotations)) / 1e6,
              double(fs::file_size(chat)) / 1e6);

  // What a fork and an exit cost alone, with the memory the child inherits. The plain reads are
  // measured against it, and the parsing steps against the plain reads.
  const Run idle = in_child([] {});
  const Run read_annotations_bytes = in_child([&] { read_file(annotations); });
  // A wrong number of lines fails the child, so a reader that stops early cannot pass for a fast
  // one.
  const Run check = in_child([&] {
    AnnotationsFile f = read_annotations_text(read_file(annotations));
    if (f.transcript.segments.size() != 200'000) std::exit(1);
  });
  const Run check_whole = in_child([&] {
    AnnotationsFile f = check_annotations_file(parse_annotations_json(read_file(annotations)));
    if (f.transcript.segments.size() != 200'000) std::exit(1);
  });
  std::printf("baseline: an idle child %.1f MB peak\n", idle.peak_mb);
  print("read the annotations file's bytes", read_annotations_bytes, idle);
  print("read and check it with its lines handed over, every list at its limit", check, read_annotations_bytes);
  print("the same parsed whole first", check_whole, read_annotations_bytes);

  const Run read_chat_bytes = in_child([&] { read_file(chat); });
  const Run chat_check = in_child([&] {
    if (check_chat_file(chat) != 2'000'000) std::exit(1);
  });
  const Run chat_read = in_child([&] {
    size_t handed = 0;
    // The callback counts each batch and keeps none of the messages, so the peak shows the
    // reader's own needs and not those of a stored chat.
    read_chat_file(chat, [&](std::vector<ChatMessage>&& batch) { handed += batch.size(); });
    if (handed != 2'000'000) std::exit(1);
  });
  print("read the chat file's bytes whole", read_chat_bytes, idle);
  print("check the chat file (2,000,000 messages)", chat_check, read_chat_bytes);
  print("check it and hand it over in batches", chat_read, read_chat_bytes);
  fs::remove(annotations);
  fs::remove(chat);
  return 0;
}
