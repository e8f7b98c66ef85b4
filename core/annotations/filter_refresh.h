#pragma once
// Keeping the local annotations filter current and weighing the whole library against it:
// one conditional download (If-None-Match with the kept entity tag), then only the VODs the
// filter points at and their rows cannot decide are asked about, one HEAD at a time, at least
// 500 ms apart. Nothing is asked while the user's ask_for_annotations setting is off (read
// from settings.json at each step that asks).
// - One refresh at a time in the process: a second waits, then runs in full.
// - The kept files are replaced only by a filter that read; a 304 writes nothing; a 403, 404
//   or 410 deletes them. An entity tag is kept, and sent, only when it is visible ASCII and
//   32 hexadecimal digits once normalized, so a damaged file cannot add header lines.
// - The library's lock is taken only around short database steps, never across a request
//   or a pause.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "core/db/library.h"
#include "core/guarded.h"
#include "core/library_folders.h"
#include "core/net/http.h"

namespace larkspool {

struct FilterRefresh {
  std::vector<int64_t> found;  // published annotations, nothing imported
  std::vector<int64_t> newer;  // published annotations newer than the imported ones
  uint64_t confirmed = 0;      // VODs asked about one by one
  bool asked = false;          // the setting let the refresh run
};

// What a refresh works with.
struct FilterRefreshPlace {
  LibraryFolders folders;     // settings in the data folder, the filter files in storage
  Guarded<Library>* library;  // the library's lock over the write connection
  const HttpClient* http;
  const Clock* clock;  // the pauses between requests
  // Announces a VOD whose row the refresh changed; its failure is ignored.
  std::function<void(const Library&, int64_t)> announce;
};

// The user's ask_for_annotations, read from the file now (true when it cannot be read).
bool ask_for_annotations_setting(const LibraryFolders& folders);

// An entity tag the filter refresh keeps and sends: visible ASCII or tabs, and 32 hexadecimal
// digits once normalized.
bool is_filter_etag(std::string_view etag);

// Blocking. Fails with the download's, the filter's, a HEAD's or the database's error; what it
// stored and wrote to rows before stays.
FilterRefresh refresh_annotations_filter(const FilterRefreshPlace& place);

}  // namespace larkspool
