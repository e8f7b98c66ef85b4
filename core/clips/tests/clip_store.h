#pragma once
// The clip tests on the one library fixture: VODs listed with a minute of video by default,
// and read-backs of revisions, piece counts and the store's tables.
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/flicks.h"
#include "tests/support/library.h"

namespace larkspool::clip_tests {

constexpr int64_t F = flicks_per_second;
using testing::error_of;

class ClipStore : public testing::LibraryTest {
protected:
  ManualClock clock;  // created_at of new rows

  int64_t add_vod(const std::string& title, std::optional<double> duration = 60.0) {
    return add_listed_vod({.title = title, .duration = duration});
  }
  int64_t revision(int64_t clip) { return one("SELECT revision FROM clips WHERE id = ?1", clip); }
  int64_t pieces_of(int64_t vod) { return one("SELECT pieces FROM vods WHERE id = ?1", vod); }
  // The clips, items and marks tables and the piece counts, for "nothing changed" checks.
  std::string tables() {
    return dump("SELECT * FROM clips ORDER BY id") + dump("SELECT * FROM items ORDER BY id") +
           dump("SELECT * FROM marks ORDER BY id") + dump("SELECT id, pieces FROM vods ORDER BY id");
  }
};

}  // namespace larkspool::clip_tests
