#include "core/log.h"

#include <cstdio>
#include <mutex>

namespace larkspool {

namespace {

std::mutex& capture_mutex() {
  static std::mutex m;
  return m;
}

// Guarded by capture_mutex(); set only while a LogCapture lives.
std::vector<std::string>* captured = nullptr;

}  // namespace

void log_line(std::string_view line) {
  {
    std::lock_guard lock(capture_mutex());
    if (captured) {
      captured->emplace_back(line);
      return;
    }
  }
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line).push_back('\n');
  // One call: stdio locks the stream for it, so the line is never split by another thread's.
  std::fwrite(whole.data(), 1, whole.size(), stderr);
  std::fflush(stderr);
}

LogCapture::LogCapture() {
  std::lock_guard lock(capture_mutex());
  captured = new std::vector<std::string>;
}

LogCapture::~LogCapture() {
  std::lock_guard lock(capture_mutex());
  delete captured;
  captured = nullptr;
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(capture_mutex());
  return captured ? *captured : std::vector<std::string>{};
}

}  // namespace larkspool
