#pragma once
// The latest lines of a tool's error output, capped, for the message of a failed run.
#include <cstddef>
#include <deque>
#include <string>

namespace larkspool {

inline constexpr size_t kept_lines_cap = 1 << 20;

// The latest lines, at most kept_lines_cap bytes together (line ends counted).
class KeptLines {
public:
  void add(std::string line) {
    bytes_ += line.size() + 1;
    lines_.push_back(std::move(line));
    while (bytes_ > kept_lines_cap && !lines_.empty()) {
      bytes_ -= lines_.front().size() + 1;
      lines_.pop_front();
    }
  }
  std::string joined() const {
    std::string out;
    for (const std::string& line : lines_) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    return out;
  }

private:
  std::deque<std::string> lines_;
  size_t bytes_ = 0;
};

}  // namespace larkspool
