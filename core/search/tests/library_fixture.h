/*
 * Gives a search test its own library on disk and short calls to fill it with rows of chosen times
 * and text. line() works out word times and passes them to timed_line(), which stores them as
 * JSON. The calls that add lines and messages return the new row's id, for comparing with the ids
 * of hits.
 */
#pragma once
// A real library file in a temp folder, filled with plain SQL: VODs with their whole clips,
// transcript lines with timed words, and chat messages.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/db/open.h"
#include "core/json.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"

namespace larkspool::testing {

// Times are on the same scale as the line's own and are stored as given, even when they lie
// outside the line.
struct TimedWord {
  std::string text;
  double start, end;
};

class SearchLibrary {
public:
  SearchLibrary() : lib_(open(dir_)) {}

  Library& lib() { return lib_; }
  sqlite3* db() { return lib_.handle(); }

  // A VOD with its whole clip at the library position.
  void vod(int64_t id, int64_t position, std::string channel = "chan") {
    // Platform id and title share one value: VOD 7 gets "v7" for both.
    lib_.prepare("INSERT INTO vods (id, platform, platform_id, url, title, channel, status, added_at) "
                 "VALUES (?1, 'local', ?2, '', ?2, ?3, 'done', 0)")
        .bind_all(id, "v" + std::to_string(id), channel)
        .run();
    lib_.prepare("INSERT INTO clips (title, created_at, position, whole_of) VALUES ('', 0, ?1, ?2)")
        .bind_all(position, id)
        .run();
  }

  // A line whose words share its time evenly.
  int64_t line(int64_t vod, double start, double end, const std::string& text) {
    std::vector<TimedWord> words;
    std::vector<std::string> pieces;
    size_t a = 0;
    // Cuts at spaces; the empty pieces that repeated spaces leave are skipped.
    while (a < text.size()) {
      size_t b = text.find(' ', a);
      if (b == std::string::npos) b = text.size();
      if (b > a) pieces.push_back(text.substr(a, b - a));
      a = b + 1;
    }
    // Three words from 10 to 13 get 10-11, 11-12 and 12-13. A text without words has no step to
    // work out and is stored with an empty list.
    double step = pieces.empty() ? 0 : (end - start) / pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i)
      words.push_back({pieces[i], start + step * i, start + step * (i + 1)});
    return timed_line(vod, start, end, text, words);
  }

  int64_t timed_line(int64_t vod, double start, double end, const std::string& text,
                     const std::vector<TimedWord>& words) {
    Json list = Json::array();
    for (const auto& w : words) {
      Json j = Json::object();
      j["text"] = w.text;
      j["start"] = w.start;
      j["end"] = w.end;
      list.push_back(j);
    }
    lib_.prepare("INSERT INTO segments (vod_id, start, end, text, words) VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind_all(vod, start, end, text, write_json(list))
        .run();
    return lib_.last_insert_rowid();
  }

  int64_t chat(int64_t vod, double time, const std::string& author, const std::string& text,
               std::optional<std::string> color = std::nullopt) {
    lib_.prepare("INSERT INTO chat (vod_id, time, author, color, text, parts) VALUES (?1, ?2, ?3, ?4, ?5, '[]')")
        .bind_all(vod, time, author, color, text)
        .run();
    return lib_.last_insert_rowid();
  }

private:
  // Static, because it runs while lib_ is still being initialised. Both folders are created before
  // the library is opened.
  static Library open(const TempDir& d) {
    LibraryFolders f{d / "data", d / "second", std::nullopt};
    std::filesystem::create_directories(f.data);
    std::filesystem::create_directories(f.second);
    return open_library(f);
  }

  // Must stay declared before lib_: members are built in this order, and the constructor opens the
  // library inside dir_. Destruction runs the other way, so the library goes first.
  TempDir dir_;
  Library lib_;
};

}  // namespace larkspool::testing
