/*
 * Copies items to the program's clipboard and pastes them on a bar or into a timeline.
 * cmd_copy_items replaces the content, cmd_copied_text then gives it its text, and cmd_paste_items
 * goes on only when handed that same text, so the calls must come in that order. Content is
 * swapped out or copied under the clipboard's lock, and the library work runs after that lock is
 * let go. A paste changes the library in one transaction, then pushes the undo entry and queues
 * jobs for the clips it made.
 */
#include "apps/desktop/commands/clips/clipboard_commands.h"

#include <utility>

#include "apps/desktop/commands/clips/clip_aftermath.h"
#include "apps/desktop/commands/clips/clip_deletion.h"
#include "apps/desktop/commands/edits/edit_answers.h"
#include "apps/desktop/jobs/lanes.h"
#include "apps/desktop/runtime.h"
#include "core/clips/clip_json.h"
#include "core/clips/messages.h"
#include "core/clips/paste.h"
#include "core/clips/read.h"
#include "core/clips/undo_history.h"
#include "core/error.h"
#include "core/guarded.h"
#include "core/rows/messages.h"

namespace larkspool::desktop {

namespace {

// The count is of the entries copied: one gives "Clip pasted", three give "Clips pasted"; a
// timeline paste ignores it.
std::string_view paste_label(bool bar, size_t entries) {
  if (!bar) return "Pasted";
  return entries == 1 ? "Clip pasted" : "Clips pasted";
}

// Only a bar uses `after` and only a timeline uses `at`, taken as 0 when none is given. A VOD
// takes pastes on its bar alone, through the whole clip found for it; without one the paste fails.
larkspool::PasteTarget paste_target(const Library& lib, const Doc& target, bool bar, std::optional<double> at,
                                    std::optional<int64_t> after) {
  if (target.kind == Doc::Kind::vod) {
    if (!bar) throw Error(std::string(larkspool::clips_texts::vod_timeline_takes_no_pieces));
    auto whole = larkspool::whole_clip_of(lib, target.id);
    if (!whole) throw Error(std::string(larkspool::rows_texts::vod_gone));
    return larkspool::PasteOnBar{*whole, after};
  }
  if (bar) return larkspool::PasteOnBar{target.id, after};
  return larkspool::PasteInTimeline{target.id, at.value_or(0)};
}

// A clip no longer found is left out, so the answer can be shorter than the list given.
Json clips_json(const Library& lib, const std::vector<larkspool::ClipOfEntry>& clips) {
  Json out = Json::array();
  for (const auto& [id, entry] : clips)
    if (auto clip = larkspool::get_clip(lib, id)) out.push_back(larkspool::clip_json(*clip));
  return out;
}

}  // namespace

Json cmd_copy_items(AppState& state, PutItems items) {
  auto [entries, described] = TaskRuntime::get().blocking([&] {
    return larkspool::run_unpoisoned(state.read_library, [&](Library& lib) {
      std::vector<larkspool::ClipboardEntry> made;
      for (const larkspool::Put& put : items) made.push_back(larkspool::copy_put(lib, put));
      Json answer = Json::array();
      for (const auto& entry : made) answer.push_back(larkspool::describe_entry(lib, entry));
      return std::pair(std::move(made), std::move(answer));
    });
  });
  ClipboardContent content;
  content.entries = std::move(entries);
  // The swap happens under the lock within this one statement; the old content then belongs to
  // this call alone, so its cut clips can be deleted without holding the clipboard.
  std::optional<ClipboardContent> old = std::exchange(*state.app_clipboard.lock(), std::move(content));
  if (old) {
    TaskRuntime::get().blocking([&] {
      larkspool::run_unpoisoned(state.write_library,
                                [&](Library& lib) { delete_cut_clips(state, state.events, lib, std::move(*old)); });
    });
  }
  return described;
}

void cmd_copied_text(AppState& state, std::string text) {
  auto board = state.app_clipboard.lock();
  if (*board) (*board)->text = std::move(text);
}

Json cmd_paste_items(AppState& state, Doc target, bool bar, std::optional<double> at, std::optional<int64_t> after,
                     std::string text) {
  std::vector<larkspool::ClipboardEntry> copied;
  {
    auto board = state.app_clipboard.lock();
    if (!*board || (*board)->text != text || (*board)->entries.empty()) return nullptr;
    // Copying the entries lets the lock go before the library is used, and a later copy command
    // cannot change this paste.
    copied = (*board)->entries;
  }
  return TaskRuntime::get().blocking([&] {
    return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      larkspool::PasteTarget destination = paste_target(lib, target, bar, at, after);
      std::vector<larkspool::PasteEntry> entries;
      // Kept in the order of copied, since the index in outcome.clips is used on copied below.
      for (const auto& e : copied) entries.push_back(larkspool::PasteEntry{e.copy, e.stretch});
      auto before = larkspool::snapshot_or_none(lib, target);
      larkspool::PasteOutcome outcome = larkspool::in_transaction(
          lib, [&](Library& l) { return larkspool::paste_into_clip(l, destination, entries, *state.clock); });
      larkspool::push_undo_entry(state.undo_history, lib, target, std::string(paste_label(bar, copied.size())),
                                 std::move(before));
      // A paste into a bar clip's timeline makes its cut stale.
      after_clip_change(state, lib, target);
      for (const auto& [id, index] : outcome.clips) {
        // Noted under the new clip's id before its job is queued, so that it is already there when
        // the job starts.
        if (copied[index].render) (*state.pasted_renders.lock())[id] = *copied[index].render;
        push_job(state.jobs->clips, id);
      }
      Json clips = clips_json(lib, outcome.clips);
      // A timeline paste answers the edit as it now stands, as every edit change does.
      Json view = nullptr;
      if (std::holds_alternative<larkspool::PasteInTimeline>(destination))
        view = edit_view_value(load_and_emit_edit(state, lib, target.id));
      Json span = nullptr;
      if (outcome.span) span = Json::array({outcome.span->first, outcome.span->second});
      return Json{{"clips", std::move(clips)},  {"found", clips_json(lib, outcome.found)},
                  {"view", std::move(view)},    {"span", span},
                  {"dropped", outcome.dropped}, {"refused", outcome.refused}};
    });
  });
}

}  // namespace larkspool::desktop
