#pragma once
// Deleting clips that were cut to the clipboard and never pasted, at quit and while the
// program runs: the clip leaves the clip lane first, then its rows go, then its files (a
// render handed out for good stays where it is), its picture, and the page hears
// `clip-removed`.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "apps/desktop/app_state.h"
#include "core/clips/records.h"
#include "core/db/library.h"
#include "core/events.h"

namespace larkspool::desktop {

inline constexpr std::string_view clip_removed_event = "clip-removed";

// `lib` is the write connection under the library's lock.
void delete_cut_clip(AppState& state, const larkspool::EventSink& events, larkspool::Library& lib, int64_t clip);
// Each cut clip not shown on its bar again is deleted; failures are printed, one line each.
void delete_cut_clips(AppState& state, const larkspool::EventSink& events, larkspool::Library& lib,
                      ClipboardContent content);
// What deleting a clip for good leaves to do once its rows are gone and committed: its
// render file (none when handed out for good, which stays) and whether it was handed out.
struct ClipRemoval {
  int64_t clip = 0;
  std::optional<std::filesystem::path> file;
  bool handed_out = false;
};
// Read before the rows go; fails as the reads fail, before anything changed.
ClipRemoval removal_of(const larkspool::Library& lib, const larkspool::Clip& clip);
// After the commit: off the clip lane (a running cut of it stopped), then its files, its
// picture, its cut-list entry and `clip-removed`.
void finish_removal(AppState& state, const ClipRemoval& removal);

// What follows a clip's rows going: the clipboard forgets it, its files and picture go.
void forget_removed_clip(AppState& state, const larkspool::EventSink& events, int64_t clip,
                         const std::optional<std::filesystem::path>& render_file, bool handed_out);

}  // namespace larkspool::desktop
