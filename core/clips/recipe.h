#pragma once
// The render recipe: one compact JSON text of everything that decides what a clip's or an
// edit's rendered file holds (title, the VOD stretches it plays in order, its chapters).
// The same contents always give the same bytes, so a stored recipe tells whether a file is
// still current. A plain bar clip (one top-level piece, nothing struck) leaves title and
// chapters out: renaming or marking it keeps its file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool {

struct Chapter {
  double at = 0;  // seconds on the clip's played time line
  std::string title;
  bool operator==(const Chapter&) const = default;
};

// Seconds in whole microseconds, halves away from zero, saturating, NaN as 0.
int64_t recipe_microseconds(double seconds);

std::string render_recipe(const Library& lib, int64_t clip);
std::string render_recipe_json(const Library& lib, int64_t clip, std::string_view title,
                               const std::vector<Piece>& pieces);
// The clip's chapter marks in play order, untitled ones named "Chapter {n}".
std::vector<Chapter> chapters_from_marks(const Library& lib, int64_t clip, const std::vector<Piece>& pieces);
void set_render_made_of(const Library& lib, int64_t clip, std::string_view recipe);

}  // namespace larkspool
