#pragma once
// The program's log: plain lines on standard error, each the message itself, with no level,
// prefix or time stamp. Every line goes through here so that lines logged from many threads
// at once are never torn into each other, and so that a test can read what was logged
// without taking over the process's standard error.
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

// Writes `line` and a newline in one write.
void log_line(std::string_view line);

// While one lives, logged lines are kept by it instead of written. For tests; one at a time.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines logged so far, without their newlines.
  std::vector<std::string> lines() const;
};

}  // namespace larkspool
