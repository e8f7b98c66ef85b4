#pragma once
// Reading a YouTube live-chat replay while yt-dlp still writes it: every call reads what was
// appended since the last one and hands each whole line to the parser once; an unfinished
// last line waits for its line feed (or for the final call).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/process/fd.h"

namespace larkspool {

struct LiveChatFiles {
  std::filesystem::path unfinished;  // yt-dlp's ".json.part", tried first
  std::filesystem::path finished;
  // Takes one line (without its line feed, invalid UTF-8 replaced); throws to refuse it.
  std::function<void(const std::string& line)> parse_line;
};

// The caller keeps it between calls; the file stays open (and is read on after yt-dlp
// renames it) until the reader is dropped.
struct LiveChatReader {
  Fd file;
  std::string pending;  // bytes after the last line feed read so far
};

// Reads on and parses every whole line. With `final`, an unfinished last line is parsed too.
// No file yet is not an error. Throws read errors (an out-of-memory I/O error when the
// pending bytes cannot grow) and the parser's first error.
void read_live_chat_lines(const LiveChatFiles& files, LiveChatReader& reader, bool final);

}  // namespace larkspool
