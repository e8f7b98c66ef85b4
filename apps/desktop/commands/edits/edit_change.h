#pragma once
// The one sequence every change of an edit, or of a clip on an edit's bar, goes through:
// under the library's lock, the document's snapshot, the change in one transaction, the
// undo entry, the render follow-up of a bar clip, and the edit read afresh and sent as
// `edit`; after the lock, the new bar clips queued for cutting; then the answer. A change
// that fails rolls back whole and leaves no undo entry, no event and nothing queued; what
// must wait for the commit (files deleted, `clip-removed`, the clipboard's cut list) waits
// for it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/clips/records.h"
#include "core/db/library.h"

namespace larkspool::desktop {

// What a change leaves to do after its transaction commits.
struct AfterCommit {
  std::vector<int64_t> queue;               // new bar clips, pushed on the clip lane in order
  std::vector<std::function<void()>> then;  // run in order under the library's lock
};

using EditStoreStep = std::function<void(larkspool::Library&, AfterCommit&)>;

// A clip whose rows go, as its files are to go after the commit: no file when it was
// handed out for good (another program has it).
struct RemovedClip {
  int64_t id = 0;
  std::optional<std::filesystem::path> file;
  bool handed_out = false;
};
RemovedClip removed_clip(const larkspool::Library& lib, int64_t id, const std::optional<std::string>& file);
// Deletes a bar clip's rows inside the change; after the commit it leaves the clip lane, its
// files and picture go and the page hears `clip-removed`.
void delete_bar_clip(AppState& state, larkspool::Library& lib, const larkspool::Clip& clip, AfterCommit& after);

// Changes the clip (an edit, or a clip on an edit's bar) and answers its EditView. An empty
// label records no undo entry.
JsonText change_edit(AppState& state, int64_t clip, const std::string& label, const EditStoreStep& change);

}  // namespace larkspool::desktop
