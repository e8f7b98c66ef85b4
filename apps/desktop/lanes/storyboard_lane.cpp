/*
 * Fills a storyboard file for each source file of a VOD, one job at a time on a background lane,
 * and derives the VOD's library picture from it. A board is a header followed by appended records,
 * one per slot, so work stopped by a cancel or a crash resumes with the slots that have no record.
 * A board is continued only while the media file's identity and the geometry match its header;
 * otherwise it is started again. Between batches the lane waits while the player shows something
 * unrelated to the VOD. Failures are kept to the file, batch or slot they hit, as storyboards are
 * an extra the library can do without.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "apps/desktop/events/vod_event.h"
#include "apps/desktop/messages.h"
#include "apps/desktop/storyboards/messages.h"
#include "apps/desktop/storyboards/storyboards.h"
#include "core/clips/read.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/media/probe.h"
#include "core/paths/paths.h"
#include "core/process/fd.h"
#include "core/process/tools.h"
#include "core/rows/vod_rows.h"
#include "core/storyboard/maker.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

namespace {

// A storyboard open for appending: its record in memory and the file positioned at its end.
struct OpenBoard {
  Storyboard board;
  larkspool::Fd fd;
};

// The file must already exist with a readable header: it is parsed first, and the second open
// doesn't create it.
OpenBoard open_for_append(const fs::path& file) {
  OpenBoard out{larkspool::open_storyboard(file), {}};
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw larkspool::os_error(errno, "open " + larkspool::display_path(file));
  // The descriptor gets its owner before the calls below, so a throw there still closes it.
  out.fd.reset(fd);
  // A record torn by a crash is cut off before anything is appended.
  if (::ftruncate(fd, off_t(out.board.end_offset)) != 0 || ::lseek(fd, 0, SEEK_END) < 0)
    throw larkspool::os_error(errno, "cut " + larkspool::display_path(file));
  return out;
}

// Replaces any board at this path with one that holds only the header. Reading it back through
// `open_for_append` makes the record in memory come from what is really in the file.
OpenBoard start_afresh(const fs::path& file, const larkspool::StoryboardHeader& header) {
  fs::create_directories(file.parent_path());
  fs::path temp = file;
  temp.replace_extension(".sb-new");
  larkspool::write_file_atomic_via(file, larkspool::encode_storyboard_header(header), temp);
  return open_for_append(file);
}

// A write may take only part of the bytes, so the rest is offered again, and an interrupted call
// is repeated. Zero bytes written is an error, since retrying could loop forever.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw larkspool::os_error(errno, "write a storyboard record");
    if (n == 0) throw larkspool::Error("write a storyboard record: nothing was written");
    bytes.remove_prefix(size_t(n));
  }
}

// Each slot handled gets a record, even without a picture: its time is then NaN and its picture
// empty. That marks the slot as tried, so a later run doesn't spend time on the same bad spot.
void append_record(OpenBoard& b, uint32_t slot, const std::optional<larkspool::StoryboardPicture>& pic) {
  double time = pic ? pic->time : std::nan("");
  // A key frame already stored is not stored twice.
  std::string_view jpeg = pic && !larkspool::storyboard_has_frame(b.board, time) ? std::string_view(pic->jpeg) : "";
  // Written before the board in memory is touched: if this throws, neither the slot nor
  // `end_offset` claims a record that may be incomplete.
  write_all(b.fd.get(), larkspool::encode_storyboard_record(slot, time, jpeg));
  // The picture's bytes start right after the record's head. With a head of 16 bytes, an end at
  // 1000 and a picture of 500, the data lies at 1016 and the next record starts at 1516.
  const uint64_t data = b.board.end_offset + larkspool::storyboard_record_head;
  larkspool::note_storyboard_frame(b.board, slot, data, uint32_t(jpeg.size()), time);
  b.board.end_offset = data + jpeg.size();
}

// False when the library can't be read, when no name is stored, or when the named file is missing.
// An empty stored name passes without a file check.
bool has_usable_thumb(AppState& state, int64_t vod) {
  std::optional<larkspool::Vod> v;
  try {
    v = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) { return larkspool::get_vod(lib, vod); });
  } catch (const std::exception&) {
    return false;
  }
  if (!v || !v->thumb) return false;
  return v->thumb->empty() || larkspool::regular_file_exists(larkspool::thumb_path(state.folders.storage, *v->thumb));
}

// Failures are dropped: a picture that can't be recorded must not end the storyboard work.
void store_vod_thumb(AppState& state, int64_t vod, const std::string& name) {
  try {
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      larkspool::set_vod_thumb(lib, vod, name);
      send_vod(state.events, lib, vod);
    });
  } catch (const std::exception&) {
  }
}

// The picture an eighth of the way in becomes the VOD's library picture.
bool thumb_from_storyboard(AppState& state, int64_t vod, const Storyboard& board) {
  try {
    const uint32_t count = board.header.geometry.count;
    auto order = larkspool::storyboard_fill_order(count);
    // The fourth slot in fill order, held within the board; with fewer than four slots, the first
    // one.
    uint32_t k = std::min(order.size() < 4 ? 0u : order[3], count - 1);
    const auto& slot = board.slots[k];
    // Not filled yet, or tried without a picture. The answer is false, so `fill` asks again after
    // its next batch.
    if (!slot || std::isnan(*slot)) return false;
    std::string jpeg = larkspool::read_storyboard_frame(board, *slot);
    const fs::path thumbs = larkspool::thumbs_folder(state.folders);
    larkspool::remove_vod_thumbs(thumbs, vod);
    fs::create_directories(thumbs);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(state.clock->wall_now().time_since_epoch()).count();
    // The time in the name gives a new picture a new file name: VOD 7 at 1500 ms becomes
    // "7-1500.jpg". A clock before the epoch counts as 0.
    const std::string stem = std::to_string(vod) + "-" + std::to_string(std::max<int64_t>(ms, 0));
    larkspool::write_file_atomic_via(thumbs / (stem + ".jpg"), jpeg, thumbs / (stem + ".part"));
    store_vod_thumb(state, vod, stem + ".jpg");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Whether the open player leaves the lane free to work on the VOD: nothing plays, or what
// plays is the VOD or an edit with a piece of it.
bool player_free_for(AppState& state, int64_t vod) {
  auto playing = state.open_player.playing.lock();
  std::optional<Doc> doc = *playing ? (*playing)() : std::nullopt;
  if (!doc) return true;
  if (doc->kind == Doc::Kind::vod) return doc->id == vod;
  try {
    return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      for (const auto& p : larkspool::clip_pieces(lib, doc->id))
        if (p.vod_id == vod) return true;
      return false;
    });
  } catch (const std::exception&) {
    // When the edit's pieces can't be read the player counts as busy, so the lane waits and asks
    // again.
    return false;
  }
}

// Returns on a cancel as well as on a free player, so the caller must check the flag afterwards.
void yield_to_playback(AppState& state, int64_t vod, const larkspool::CancelFlag& cancel) {
  while (!larkspool::is_set(cancel) && !player_free_for(state, vod)) state.clock->sleep_for(playback_check);
}

// One source file's work. It holds references only, so it must not outlive the loop step that
// builds it. `own` means the file is the VOD's own source; only that one may set the library
// picture.
struct FileJob {
  AppState& state;
  int64_t vod;
  const fs::path& ffmpeg;
  const fs::path& file;
  bool own;
  const larkspool::CancelFlag& cancel;
  bool thumb_made = false;
};

// Answers one entry per time in the slow path, empty where no picture could be made. When the run
// for the whole batch fails, the file's identity is compared first: pictures of a changed file
// don't belong in this board, so then the error goes on to the caller.
std::vector<std::optional<larkspool::StoryboardPicture>> make_batch(const FileJob& job,
                                                                    const larkspool::StoryboardGeometry& g,
                                                                    const larkspool::MediaIdentity& identity,
                                                                    const std::vector<double>& times) {
  try {
    return larkspool::make_storyboard_frames(job.ffmpeg, job.file, g.width, g.height, times, *job.state.clock);
  } catch (const larkspool::Error& e) {
    bool same = false;
    try {
      same = larkspool::media_identity(job.file) == identity;
    } catch (const std::exception&) {
    }
    if (!same) throw larkspool::Error(e).context(std::string(storyboards_texts::file_changed));
  }
  // The file is the same: one slot a run, so one bad spot costs only its own picture.
  std::vector<std::optional<larkspool::StoryboardPicture>> out;
  for (double t : times) {
    try {
      auto one = larkspool::make_storyboard_frames(job.ffmpeg, job.file, g.width, g.height, {t}, *job.state.clock);
      out.push_back(one.empty() ? std::nullopt : one.back());
    } catch (const std::exception&) {
      // The empty entry keeps the list in step with `times`, as `fill` pairs pictures with slots
      // by position.
      out.push_back(std::nullopt);
    }
  }
  return out;
}

// Continues from the slots without a record, in fill order. Ten missing slots with a batch of four
// would go as 4, 4 and 2. Records are appended batch by batch, so a cancel loses at most the batch
// in hand.
void fill(FileJob& job, OpenBoard& b, const larkspool::MediaIdentity& identity) {
  const larkspool::StoryboardGeometry g = b.board.header.geometry;
  std::vector<uint32_t> missing;
  for (uint32_t s : larkspool::storyboard_fill_order(g.count))
    if (!b.board.slots[s]) missing.push_back(s);
  for (size_t at = 0; at < missing.size();) {
    if (larkspool::is_set(job.cancel)) throw larkspool::canceled_error();
    std::vector<uint32_t> batch(missing.begin() + at,
                                missing.begin() + std::min(at + storyboard_batch, missing.size()));
    at += batch.size();
    std::vector<double> times;
    // A slot's time is its number times the interval: slot 3 at an interval of 10 seconds is
    // second 30.
    for (uint32_t s : batch) times.push_back(s * g.interval);
    auto pictures = make_batch(job, g, identity, times);
    for (size_t i = 0; i < std::min(pictures.size(), batch.size()); ++i) append_record(b, batch[i], pictures[i]);
    if (job.own && !job.thumb_made) job.thumb_made = thumb_from_storyboard(job.state, job.vod, b.board);
    yield_to_playback(job.state, job.vod, job.cancel);
    // The wait above also ends on a cancel, and after the last batch the check at the loop's head
    // is not reached.
    if (larkspool::is_set(job.cancel)) throw larkspool::canceled_error();
  }
}

void storyboard_of_file(FileJob& job) {
  const fs::path board_path = larkspool::storyboard_path(job.state.folders.storage, job.vod, job.file);
  // Taken before any picture is made, so the header and the check in `make_batch` both refer to
  // the file as it was at the start.
  const larkspool::MediaIdentity identity = larkspool::media_identity(job.file);
  std::optional<Storyboard> made;
  try {
    Storyboard b = larkspool::open_storyboard(board_path);
    // A complete board of the same file is used as it is, without probing the media. An unreadable
    // one is treated like none.
    if (b.header.source == identity && b.complete()) made = std::move(b);
  } catch (const std::exception&) {
  }
  if (!made) {
    larkspool::MediaProbe probe = larkspool::probe_media(job.ffmpeg, job.file, {}, *job.state.clock);
    if (!probe.video && !probe.has_audio)
      throw larkspool::Error(larkspool::fill_text(larkspool::desktop_texts::no_picture_no_sound,
                                                  {larkspool::path_text(job.file.filename())}));
    // Sound alone, or a video of unknown length, gets no board and is no error.
    if (probe.video && probe.duration && *probe.duration > 0) {
      const larkspool::StoryboardHeader header{
          identity, larkspool::storyboard_geometry(probe.video->width, probe.video->height, *probe.duration)};
      std::optional<OpenBoard> open;
      try {
        Storyboard b = larkspool::open_storyboard(board_path);
        // The geometry must match as well: with another interval or count, the stored slots would
        // stand for other times.
        if (b.header.source == identity && b.header.geometry == header.geometry) open = open_for_append(board_path);
      } catch (const std::exception&) {
      }
      if (!open) open = start_afresh(board_path, header);
      fill(job, *open, identity);
      made = std::move(open->board);
    }
  }
  if (!job.own) return;
  if (!made) {
    if (!has_usable_thumb(job.state, job.vod)) store_vod_thumb(job.state, job.vod, "");
  } else if (!job.thumb_made && !has_usable_thumb(job.state, job.vod)) {
    // The board was complete already, or its picture couldn't be made during filling: the library
    // picture is tried once more from what is there.
    thumb_from_storyboard(job.state, job.vod, *made);
  }
}

}  // namespace

void make_vod_storyboards(AppState& state, int64_t vod, const larkspool::CancelFlag& cancel) {
  std::optional<fs::path> ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
  if (!ffmpeg) return;
  std::vector<fs::path> sources;
  std::optional<larkspool::Vod> v;
  try {
    larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
      sources = storyboard_sources(state, lib, vod);
      v = larkspool::get_vod(lib, vod);
    });
  } catch (const std::exception&) {
    return;
  }
  if (!v) return;
  for (const fs::path& file : sources) {
    // Any other source gets a storyboard too, but leaves the library picture alone.
    FileJob job{state, vod, *ffmpeg, file, v->source_path && fs::path(*v->source_path) == file, cancel};
    try {
      storyboard_of_file(job);
    } catch (const std::exception& e) {
      // A cancel ends the whole VOD; any other failure is logged and the next file gets its turn.
      if (larkspool::is_canceled(e)) return;
      larkspool::log_line(
          larkspool::fill_text(storyboards_texts::storyboard_failed,
                               {std::to_string(vod), larkspool::display_path(file), larkspool::as_error(e).message()}));
    }
  }
}

void queue_storyboard(AppState& state, int64_t vod) {
  state.jobs->storyboards.change([&](LaneState<int64_t>& s) {
    // A running job whose cancel is raised doesn't count as a duplicate, because it will stop
    // early; the VOD is queued again behind it.
    if (s.current && s.current->item == vod && !larkspool::is_set(s.current->cancel)) return LaneChange::none;
    if (std::find(s.queue.begin(), s.queue.end(), vod) != s.queue.end()) return LaneChange::none;
    s.queue.push_back(vod);
    return LaneChange::added;
  });
}

std::thread start_storyboard_lane(AppState& state, std::string_view name) {
  // Storyboard jobs are no entries of the job list: the hook has nothing to tell.
  return state.jobs->storyboards.start(
      std::string(name), [] {},
      [&state](const int64_t& vod, const larkspool::CancelFlag& cancel) { make_vod_storyboards(state, vod, cancel); });
}

}  // namespace larkspool::desktop
