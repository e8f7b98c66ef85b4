#pragma once
// The program-wide lock order, written here only. A lock higher in this list may be held while
// a lower one is taken, never the other way round.
//
//  1. video files lock, footage download lock, storyboard table locks, the peaks lock (the
//     making of peaks files), the open player's `playing`; the edit plans before the
//     library's lock; the open storyboards taken alone, the storyboard lane's lock inside;
//     the annotations filter refresh lock (core/annotations/filter_refresh.cpp), held across
//     a whole refresh
//     the player's: a player's sink lock, then the slot's presenting lock or its applied
//     plan's lock, then the player slot's lock (apps/desktop/player_slot.h; never held with the
//     library's lock), then the screen's, or the player's own locks (player/shared.h: clock
//     before timeline, every other one taken alone)
//  2. the library's lock (AppState's write connection), then the readers' connection lock
//  3. the undo history, the app clipboard, the leftovers list
//  4. the transcription runs' shared record (WorkerRuns), taken after the library's lock by
//     commands, and alone by the transcription threads; under it, one run's stop reason
//     (its RunControl)
//  5. the transcription threads' wake-up senders, a lane's lock (the clip lane's with the
//     cancelled clip jobs under it), a job slot's lock, the
//     clip drag counts, the drops waiting for clip files, the receive list, the job
//     list's wake-up sender, the footage fetch, the footage queue (the footage current
//     under it): one at a time (no two lanes' locks together, never a lane's
//     lock while its notify hook runs); the erase takes the storyboard lane's under the
//     library's lock and WorkerRuns, the job list the drag counts and the receive list
//     under the readers' connection lock
//  6. one ffmpeg's entry of the encoder cache, held across its probe run (the cache's map lock
//     is taken alone, never under it or with it)
//  7. the started-process registry (leaf: nothing is taken under it)
//  8. the settings writes lock (settings_writes(), leaf: nothing is taken under it)
//  9. the layers file lock (layers_writes(), leaf: nothing is taken under it)
// 10. the add tickets and the chat queue's sender (each taken alone, nothing under them)
// 11. the annotations check registry (taken alone, nothing under it)
// 12. the player's screen (apps/desktop/screen): `Screen`'s slot, then its shared state
//     (the presenter's); taken after the player slot's lock when that is held, never the
//     library's lock under them
// 13. the media server's connection (apps/desktop/server/vod_files.h; leaf: nothing is
//     taken under it)
// 14. the log's capture (core/log.cpp; leaf, and may be taken under any of the above)
//
// The locks given a LockRank below are checked in test builds (LARKSPOOL_TESTING): each
// thread notes the ranked locks it holds, and taking one while it holds a lock of a later
// rank, or any while it holds a leaf, prints both ranks and the stack and aborts, which fails
// the test that took it. Locks of one rank are not checked against each other, and a try_lock
// is noted but never refused (it cannot wait). Other builds note nothing.
#include <cstdint>
#include <string_view>

namespace larkspool {

// Ranks by the list's numbers, in its order.
enum class LockRank : uint8_t {
  none = 0,                  // not checked
  library = 20,              // 2. the library's lock
  readers = 21,              //    then the readers' connection lock
  history = 30,              // 3. the undo history, the app clipboard, the leftovers list
  worker_runs = 40,          // 4. WorkerRuns
  run_control = 41,          //    one run's RunControl under it
  lane = 50,                 // 5. a lane's lock
  encoder_entry = 60,        // 6. one ffmpeg's entry of the encoder cache
  encoder_cache = 61,        //    the cache's map: a leaf, taken alone
  process_registry = 70,     // 7. leaf
  settings_writes = 80,      // 8. leaf
  layers_writes = 90,        // 9. leaf
  tickets = 100,             // 10. the add tickets, the chat queue's sender: leaves
  annotations_checks = 110,  // 11. the annotations check registry: leaf
  screen_slot = 120,         // 12. `Screen`'s slot
  screen_state = 121,        //     then its shared state
  media_files = 130,         // 13. the media server's connection: leaf
};

constexpr bool is_leaf(LockRank r) {
  return r == LockRank::encoder_cache || r == LockRank::process_registry || r == LockRank::settings_writes ||
         r == LockRank::layers_writes || r == LockRank::tickets || r == LockRank::annotations_checks ||
         r == LockRank::media_files;
}
std::string_view lock_rank_name(LockRank r);

// The rank of every Guarded<T> of a type that only one lock holds; a Guarded of another type
// takes its rank from its constructor.
template <class T>
inline constexpr LockRank lock_rank = LockRank::none;

namespace lock_order {
// Before a ranked lock is waited for: aborts when this thread's held locks forbid it.
void taking(LockRank rank);
// Once it is held, and once it is let go.
void took(LockRank rank);
void released(LockRank rank);
}  // namespace lock_order

}  // namespace larkspool
