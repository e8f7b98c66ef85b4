#pragma once
// The revision rule: every change of a clip may be checked against the revision its caller
// last saw, and raises the revision of the clip and of the clip whose bar shows it.
#include <cstdint>
#include <optional>
#include <type_traits>

#include "core/db/library.h"

namespace larkspool {

// Reads the clip's revision and the bar owner it is shown on; fails with "That clip is
// gone." or a Stale error when `expected` differs. Answers the owner to raise, if any.
std::optional<int64_t> check_revision(const Library& lib, int64_t clip, std::optional<int64_t> expected);
// Raises the clip's revision and the owner's.
void raise_revisions(const Library& lib, int64_t clip, std::optional<int64_t> owner);

// Runs `change()` under the revision rule, inside the caller's transaction (one is begun
// and committed here when none is open).
template <class F>
auto change_clip(Library& lib, int64_t clip, std::optional<int64_t> expected, F&& change) -> decltype(change()) {
  Transaction tx(lib);
  auto owner = check_revision(lib, clip, expected);
  if constexpr (std::is_void_v<decltype(change())>) {
    change();
    raise_revisions(lib, clip, owner);
    tx.commit();
  } else {
    auto r = change();
    raise_revisions(lib, clip, owner);
    tx.commit();
    return r;
  }
}

// True when the clip is a VOD's whole clip; false for any other clip and a missing one.
bool is_whole_clip(const Library& lib, int64_t clip);
// Fails with the whole-clip refusal when the clip is a VOD's whole clip.
void refuse_whole_clip(const Library& lib, int64_t clip);

}  // namespace larkspool
