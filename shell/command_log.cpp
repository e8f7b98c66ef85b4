/*
 * Appends commands as JSON lines through one stream in a test build, and does nothing in other
 * builds.
 */
#include "shell/command_log.h"

#ifdef LARKSPOOL_TESTING
#include <chrono>
#include <cstdio>
#include <cstdlib>
#endif

namespace larkspool::shell {

#ifdef LARKSPOOL_TESTING
void log_page_command(std::string_view command, const Json* args, size_t bytes) {
  // Opened on the first call and then kept, so the variable is read once; null when it is unset,
  // empty or names a file that can't be opened.
  static FILE* out = [] {
    const char* path = std::getenv("LARKSPOOL_TEST_COMMAND_LOG");
    return path && *path ? std::fopen(path, "ae") : nullptr;
  }();
  if (!out) return;
  const auto at =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  Json line = Json::object();
  line["command"] = std::string(command);
  // Null args stand for a raw body.
  line["args"] = args ? *args : Json{{"bytes", uint64_t(bytes)}};
  line["at"] = int64_t(at);
  std::string text = write_json(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);  // the test reads it while the program runs
}
#else
void log_page_command(std::string_view, const Json*, size_t) {}
#endif

}  // namespace larkspool::shell
