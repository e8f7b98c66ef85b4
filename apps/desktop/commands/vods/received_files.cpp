/*
 * Adds a file on this computer as a local VOD, after checking its path, its type and, with ffmpeg,
 * its contents. A picked file is recorded where it lies. A received one is first recorded at its
 * arrival path, because the library's name for it needs the VOD's id; then it is moved and the row
 * pointed at the new place. When that last step fails, the file is moved back so that row and disk
 * agree again.
 */
#include "apps/desktop/commands/vods/received_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "apps/desktop/commands/vods/vod_reclaim.h"
#include "apps/desktop/messages.h"
#include "core/files.h"
#include "core/log.h"
#include "core/media/probe.h"
#include "core/paths/components.h"
#include "core/paths/paths.h"
#include "core/process/tools.h"
#include "core/rows/copies.h"
#include "core/text.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;
namespace texts = larkspool::desktop_texts;

namespace {
larkspool::Error about(std::string_view text, const fs::path& path) {
  return larkspool::Error(larkspool::fill_text(text, {larkspool::display_path(path)}));
}

bool media_extension(const fs::path& p) { return larkspool::media_type_of(p).has_value(); }

// The file's extension as the received name takes it: after its last dot, not a leading one.
std::optional<std::string> received_extension(const fs::path& p) {
  // An extension that is not valid UTF-8 counts as none, and the received file then stays where it
  // arrived.
  auto ext = larkspool::name_extension(larkspool::file_name_of(p.string()));
  if (!ext || !larkspool::is_valid_utf8(*ext)) return std::nullopt;
  return ext;
}

larkspool::VodDescription local_vod(const fs::path& canonical, std::optional<double> duration) {
  larkspool::VodDescription d;
  d.platform = "local";
  // The canonical path serves as the VOD's id and address, so one file picked through two
  // different links is the same VOD.
  d.platform_id = larkspool::path_text(canonical);
  d.url = d.platform_id;
  d.title = larkspool::name_stem(larkspool::file_name_of(canonical.string()));
  d.duration = duration;
  return d;
}

// The received file moved to `target`: the VOD reads it there.
larkspool::Vod point_at_received(AppState& state, const larkspool::Vod& vod, const fs::path& target) {
  return larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    auto ext = received_extension(target);
    if (!ext) throw about(texts::has_no_extension, target);
    const fs::path expected = larkspool::received_file_path(lib.folders().storage, vod.id, *ext);
    // The expected path is worked out again from the library's own folder. A mismatch throws
    // before the row changes, and the caller then puts the file back.
    if (target != expected)
      throw larkspool::Error(larkspool::fill_text(
          texts::not_where_kept, {larkspool::display_path(target), larkspool::display_path(expected)}));
    larkspool::set_vod_received_file(lib, vod.id, *ext, larkspool::path_text(target));
    return larkspool::get_vod(lib, vod.id).value_or(vod);
  });
}
}  // namespace

void move_file(const fs::path& from, const fs::path& to) {
  // link() fails when the target exists, so nothing is replaced, and the file has a name at every
  // moment between the two calls.
  if (::link(from.c_str(), to.c_str()) == 0) {
    if (::unlink(from.c_str()) != 0) throw larkspool::os_error(errno, "remove " + larkspool::display_path(from));
    return;
  }
  // Kept at once, since later calls may change errno.
  const int err = errno;
  if (err == EEXIST) throw larkspool::os_error(err, "link " + larkspool::display_path(to));
  std::error_code ec;
  // symlink_status does not follow links, so even a link that points nowhere counts as an existing
  // target.
  if (fs::exists(fs::symlink_status(to, ec))) throw about(texts::already_exists, to);
  // Nothing may appear at the target between the look and the rename: renameat2 refuses
  // to replace it.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    throw larkspool::os_error(errno, "move " + larkspool::display_path(from));
}

std::pair<larkspool::Vod, bool> attach_received_source(AppState& state, const std::string& path, bool received,
                                                       const larkspool::Clock& clock) {
  const fs::path& storage = state.folders.storage;
  auto ffmpeg = larkspool::find_ffmpeg(larkspool::tools_folder(state.folders));
  if (!ffmpeg) throw larkspool::Error(std::string(larkspool::ffmpeg_missing));
  // Every refusal below starts with the path: an empty one would leave a bare sentence.
  if (path.empty()) throw larkspool::Error(std::string(texts::empty_path));
  const fs::path given(path);
  // Judged by its text alone, before canonical() goes to the file system: //host/clip.mp4 ends
  // here.
  if (path.size() > 1 && (path.starts_with("\\\\") || path.starts_with("//")))
    throw about(texts::on_another_computer, given);
  if (!media_extension(given)) throw about(texts::not_usable_media, given);
  std::error_code ec;
  fs::path canonical = fs::canonical(given, ec);
  if (ec)
    throw larkspool::os_error(ec.value(),
                              larkspool::fill_text(texts::cannot_be_opened, {larkspool::display_path(given)}));
  // Checked again on the resolved path, since a link named clip.mp4 may lead to notes.txt.
  if (!media_extension(canonical)) throw about(texts::not_usable_media, canonical);
  if (!fs::is_regular_file(canonical, ec) || ec) throw about(texts::not_a_file, canonical);

  larkspool::MediaProbe probe = larkspool::probe_media(*ffmpeg, canonical, {}, clock);
  // Either one is enough: a recording with sound only is accepted.
  if (!probe.has_audio && !probe.video)
    throw larkspool::Error(
        larkspool::fill_text(texts::no_picture_no_sound, {larkspool::file_name_of(canonical.string())}));
  larkspool::VodDescription info = local_vod(canonical, probe.duration);

  // A file in the library's own folders passes only when it was handed over and lies in the media
  // folder; picking that same file by hand is refused.
  const bool inside_media = larkspool::is_library_file(canonical, larkspool::media_folder(state.folders));
  if (larkspool::is_library_file(canonical, state.folders.data) || larkspool::is_library_file(canonical, storage)) {
    if (!(received && inside_media)) throw about(texts::own_data, given);
  }
  // A failing write (a full disk, a locked library) says which file it was adding.
  if (!received)
    return larkspool::with_context(
        larkspool::fill_text(texts::add_file_context, {larkspool::display_path(given)}),
        [&] { return reclaim_removed_vod(state, info, larkspool::path_text(canonical), clock); });

  // The prefix keeps a received file's id apart from that of a file picked at the same path.
  info.platform_id = "received:" + larkspool::path_text(canonical);
  larkspool::Vod vod = larkspool::run_unpoisoned(state.write_library, [&](Library& lib) {
    return larkspool::in_transaction(
        lib, [&](Library& l) { return larkspool::relink_vod_source(l, info, larkspool::path_text(canonical), clock); });
  });
  auto ext = received_extension(canonical);
  if (!ext) return {vod, true};
  // The cleaned extension goes into the target's name, and point_at_received reads it back from
  // there, so both work out the same path.
  const fs::path target =
      larkspool::received_file_path(storage, vod.id, larkspool::clean_ext(std::string_view(*ext)).value_or(*ext));
  // A failed move is logged and not thrown: the VOD is already saved and reads the file at its
  // arrival path.
  try {
    fs::create_directories(target.parent_path());
    move_file(canonical, target);
  } catch (const std::exception& e) {
    larkspool::log_line(
        larkspool::fill_text(texts::received_stays, {std::to_string(vod.id), larkspool::as_error(e).message()}));
    return {vod, true};
  }
  try {
    return {point_at_received(state, vod, target), true};
  } catch (...) {
    // The VOD still reads the arrival path: the file goes back there.
    try {
      move_file(target, canonical);
    } catch (const std::exception& back) {
      larkspool::log_line(
          larkspool::fill_text(texts::received_stays, {std::to_string(vod.id), larkspool::as_error(back).message()}));
    }
    // The caller gets the error that stopped the update; a failure to move the file back is only
    // logged.
    throw;
  }
}

}  // namespace larkspool::desktop
