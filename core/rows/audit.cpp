/*
 * Brings recorded files to the paths the library derives from their row ids, and rewrites the rows
 * to match. audit_library_files first clears leftover settling files, then runs move_all in one
 * transaction, which takes the kinds in table order and hands each row to move_row. A file is put
 * in place before its row is updated, so an interrupted audit can be run again: move_row
 * recognises a file that already arrived and changes just the row. An exception inside move_row
 * costs that row alone; it is logged and counted.
 */
#include "core/rows/audit.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/db/row.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths/components.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool {

namespace {

// The values index Auditor::updates_, so a new kind needs a larger array there, an entry in
// `kinds`, and a case in kind_folder and target_of.
enum class Kind { Audio, KeptVideo, Received, Section, File };

// `query` must give four columns in the order read_audit_row reads them; `update` takes the id as
// ?1, the extension as ?2 and the path as ?3.
struct MoveKind {
  Kind kind;
  const char* label;
  const char* owner;
  const char* query;
  const char* update;
};

// Audio comes before the kept video and the received file because move_row compares its path with
// media_path and source_path as text, and the later kinds rewrite those columns.
const MoveKind kinds[] = {
    {Kind::Audio, "audio", "VOD",
     "SELECT id, id, audio_path, audio_ext FROM vods\n"
     "               WHERE audio_path IS NOT NULL OR audio_ext IS NOT NULL",
     "UPDATE vods SET audio_ext = ?2, audio_path = ?3 WHERE id = ?1"},
    {Kind::KeptVideo, "kept video", "VOD",
     "SELECT id, id, media_path, video_ext FROM vods\n"
     "               WHERE media_path IS NOT NULL OR video_ext IS NOT NULL",
     "UPDATE vods SET video_ext = ?2, media_path = ?3 WHERE id = ?1"},
    {Kind::Received, "received file", "VOD",
     "SELECT id, id, source_path, received_ext FROM vods\n"
     "               WHERE source_path IS NOT NULL OR received_ext IS NOT NULL",
     "UPDATE vods SET received_ext = ?2, source_path = ?3 WHERE id = ?1"},
    {Kind::Section, "section", "Section",
     "SELECT id, vod_id, audio, audio_ext FROM stretches WHERE audio IS NOT NULL OR audio_ext IS NOT NULL",
     "UPDATE stretches SET audio_ext = ?2, audio = ?3 WHERE id = ?1"},
    {Kind::File, "file", "Clip",
     "SELECT clip_id, coalesce(make, 0), file_path, file_ext FROM renders\n"
     "               WHERE file_path IS NOT NULL OR file_ext IS NOT NULL",
     "UPDATE renders SET file_ext = ?2, file_path = ?3 WHERE clip_id = ?1"},
};

struct AuditRow {
  int64_t id = 0;
  // The VOD's id for a section and the make number for a clip's file; for the other kinds it
  // repeats id.
  int64_t second_id = 0;
  std::optional<std::string> path;
  std::optional<std::string> ext;
};

AuditRow read_audit_row(const db::Row& r) { return {r.i64(0), r.i64(1), r.opt_text(2), r.opt_text(3)}; }

fs::path kind_folder(Kind k, const LibraryFolders& f) {
  switch (k) {
    case Kind::Audio:
    case Kind::Section:
      return work_folder(f);
    case Kind::KeptVideo:
      return media_folder(f);
    case Kind::Received:
      return received_folder(f);
    case Kind::File:
      return clips_folder(f);
  }
  return {};
}

fs::path target_of(Kind k, const fs::path& storage, const AuditRow& row, std::string_view ext) {
  switch (k) {
    case Kind::Audio:
      return work_file_path(storage, row.id, ext);
    case Kind::KeptVideo:
      return media_file_path(storage, row.id, ext);
    case Kind::Received:
      return received_file_path(storage, row.id, ext);
    case Kind::Section: {
      fs::path p = stretch_audio_path(storage, row.second_id, row.id);
      // += appends to the file name itself, where /= would start a new path component.
      p += "." + std::string(ext);
      return p;
    }
    case Kind::File:
      return clip_render_path(storage, row.id, row.second_id, ext);
  }
  return {};
}

int fsync_path(const fs::path& p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is saved before close, which could overwrite it. A read-only descriptor is enough for
  // fsync and also lets a folder be opened.
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Stays in the target's folder, so the last rename never crosses file systems: 12.mp3 settles as
// 12.settling.
fs::path settling_name(const fs::path& target) {
  fs::path z = target;
  z.replace_extension(".settling");
  return z;
}

// The extension of a file name when it can name a library file: after the last dot (not a
// leading one), 1 to 10 ASCII letters or digits, lower-cased.
std::optional<std::string> usable_extension(const std::string& path) {
  auto ext = name_extension(file_name_of(path));
  if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
  return clean_ext(std::string_view(*ext));
}

class Auditor {
public:
  Auditor(const Library& lib, const AuditHooks& hooks) : lib_(lib), hooks_(hooks) {}

  void sweep_settling() {
    const LibraryFolders& f = lib_.folders();
    for (const fs::path& dir : {work_folder(f), media_folder(f), received_folder(f), clips_folder(f)}) {
      std::error_code ec;
      // A folder that can't be opened sets ec, and the loop skips it without failing the audit.
      fs::directory_iterator it(dir, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        auto ext = name_extension(name);
        if (!ext || *ext != "settling") continue;
        std::error_code tec;
        // symlink_status doesn't follow links, so a link with this extension is left alone, as is
        // a folder.
        if (it->symlink_status(tec).type() != fs::file_type::regular) continue;
        std::error_code rec;
        fs::remove(it->path(), rec);
      }
    }
  }

  int move_all() {
    int failed = 0;
    for (const MoveKind& k : kinds) {
      // The query runs outside the try: if it fails, the whole audit ends and not just one row.
      for (const AuditRow& row : db::all_rows(lib_, k.query, read_audit_row)) {
        try {
          move_row(k, row);
        } catch (const std::exception& e) {
          log_line(std::string(k.owner) + " " + std::to_string(row.id) + "'s " + k.label +
                   ": not moved to where it goes now: " + as_error(e).message());
          ++failed;
        }
      }
    }
    return failed;
  }

private:
  // Prepared once per audit: a library of thousands of rows runs the same few statements.
  db::Statement& statement(std::optional<db::Statement>& slot, const char* sql) {
    if (slot) slot->reset();
    else slot.emplace(lib_.prepare(sql));
    return *slot;
  }
  void update(const MoveKind& k, const AuditRow& row, const std::optional<std::string>& ext,
              const std::optional<std::string>& path) {
    statement(updates_[size_t(k.kind)], k.update).bind(1, row.id).bind(2, ext).bind(3, path).run();
  }
  // Clears both columns, which takes the row out of its kind's query from the next audit on.
  void forget(const MoveKind& k, const AuditRow& row) { update(k, row, std::nullopt, std::nullopt); }
  // Clears the extension and leaves the path as the record of where the file is. With no extension
  // there is nothing to write.
  void keep_recorded_path(const MoveKind& k, const AuditRow& row) {
    if (row.ext) update(k, row, std::nullopt, row.path);
  }
  void make_folder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw os_error(ec.value(), "create " + display_path(dir));
  }
  void keep_render_path(const MoveKind& k, const AuditRow& row) {
    make_folder(clips_folder(lib_.folders()));
    keep_recorded_path(k, row);
  }
  int do_rename(const fs::path& from, const fs::path& to) {
    if (hooks_.rename) return hooks_.rename(from, to);
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  void sync(const fs::path& p) {
    int err = hooks_.sync ? hooks_.sync(p) : fsync_path(p);
    if (err != 0) throw os_error(err, "sync " + display_path(p));
  }
  // Renames, or across file systems copies next to the target and then removes the source.
  // The source goes only once the copy and its name are on disk: a crash in between leaves
  // the source in place (and a settling copy the next start sweeps).
  void move_file(const fs::path& from, const fs::path& to) {
    // Through the hook, a test can answer EXDEV here and so reach the copy below on a single file
    // system.
    int err = do_rename(from, to);
    if (err == 0) return;
    if (err != EXDEV) throw os_error(err, "move " + display_path(from) + " to " + display_path(to));
    fs::path z = settling_name(to);
    std::error_code ec;
    fs::remove(z, ec);
    fs::copy_file(from, z, fs::copy_options::overwrite_existing, ec);
    if (!ec) {
      // The copy takes over the source's time because move_row tells an already moved file by its
      // size and modification time.
      auto when = fs::last_write_time(from, ec);
      if (!ec) fs::last_write_time(z, when, ec);
    }
    if (ec) {
      std::error_code rec;
      fs::remove(z, rec);
      throw os_error(ec.value(), "copy " + display_path(from) + " to " + display_path(z));
    }
    try {
      // The contents must be on disk before the rename, or a crash could leave the final name on
      // an incomplete file.
      sync(z);
    } catch (...) {
      fs::remove(z, ec);
      throw;
    }
    // Calls rename directly and not do_rename, so a hook that refuses the first move doesn't also
    // refuse this step.
    if (::rename(z.c_str(), to.c_str()) != 0) {
      int e = errno;
      fs::remove(z, ec);
      throw os_error(e, "move " + display_path(z) + " to " + display_path(to));
    }
    // If this throws, source and target both exist and the row is unchanged; the next audit finds
    // them equal and updates the row alone.
    sync(to.parent_path());
    fs::remove(from, ec);  // the file is in place; a copy left behind is only clutter
  }

  void move_row(const MoveKind& k, const AuditRow& row) {
    const LibraryFolders& folders = lib_.folders();
    const fs::path& storage = folders.storage;
    if (auto e = clean_ext(row.ext)) {
      std::string t0 = path_text(target_of(k.kind, storage, row, *e));
      if (!row.path) return forget(k, row);
      // A row that already names its target is done, without a look at the disk. This is the usual
      // case once a library has been moved.
      if (*row.path == t0) return;
    } else if (!row.path) {
      return;
    }
    const std::string& p_text = *row.path;
    fs::path p(p_text);
    if (k.kind == Kind::Audio) {
      auto& st = statement(vod_files_, "SELECT source_path, media_path FROM vods WHERE id = ?1");
      st.bind(1, row.second_id);
      bool own = false;
      if (st.step()) {
        db::Row r(st);
        // The audio is the VOD's received file or kept video itself. Moving it as audio would take
        // it from the other column, so only the audio columns are cleared.
        own = r.opt_text(0) == p_text || r.opt_text(1) == p_text;
      }
      st.reset();  // no read left open on the table when the audit commits
      if (own) return forget(k, row);
    }
    // A received file outside the received folder stays where it is and its row is untouched. The
    // exception is a path into an earlier received folder whose file is gone while the present one
    // has a file of the same name.
    if (k.kind == Kind::Received && !is_library_file(p, received_folder(folders))) {
      fs::path parent = p.parent_path();
      bool old_place = ends_in_received_folder(parent) && !is_regular(p) &&
                       is_regular(received_folder(folders) / file_name_of(p_text));
      if (!old_place) return;
    }
    auto x = usable_extension(p_text);
    if (!x) {
      if (k.kind == Kind::File) return keep_render_path(k, row);
      return forget(k, row);
    }
    fs::path t = target_of(k.kind, storage, row, *x);
    fs::path folder = kind_folder(k.kind, folders);
    // Says whether the recorded path lies where the library may take files from: the storage
    // folder or, for a clip's file, the videos folder too.
    bool inside =
        is_library_file(p, storage) || (k.kind == Kind::File && folders.videos && is_library_file(p, *folders.videos));
    std::optional<fs::path> c;
    std::string name = file_name_of(p_text);
    if (!name.empty()) {
      // The recorded file name in the kind's present folder, for a library whose storage folder
      // was moved as a whole. The target itself is left to the test further down.
      fs::path cand = folder / name;
      if (cand != t && is_within(cand, storage)) c = cand;
    }
    std::optional<fs::path> s;
    bool s_is_c = false;
    if (inside && is_regular(p)) s = p;
    else if (c && is_regular(*c)) {
      s = c;
      s_is_c = true;
    }

    if (!s) {
      // The file reached its target in an earlier audit whose row was not saved, so the row just
      // catches up.
      if (is_regular(t)) return update(k, row, *x, path_text(t));
      if (k.kind == Kind::File) return keep_render_path(k, row);
      // A path outside the library's folders stays recorded though no file was found; one inside
      // them is forgotten.
      if (!inside) return keep_recorded_path(k, row);
      return forget(k, row);
    }
    struct stat ss {
    }, ts{};
    // Equal size and modification time, to the nanosecond, count as the same file. This also holds
    // for a second name made by link below, so a repeated audit doesn't link again.
    if (::stat(s->c_str(), &ss) == 0 && ::stat(t.c_str(), &ts) == 0 && S_ISREG(ts.st_mode) &&
        ss.st_size == ts.st_size && ss.st_mtim.tv_sec == ts.st_mtim.tv_sec && ss.st_mtim.tv_nsec == ts.st_mtim.tv_nsec)
      return update(k, row, *x, path_text(t));

    make_folder(t.parent_path());
    if (s_is_c || is_library_file(p, storage)) {
      move_file(*s, t);
    } else {
      // A render in the videos folder stays there; the library gains a second name for it.
      fs::path z = settling_name(t);
      std::error_code ec;
      // link fails when its new name exists, so a leftover has to go first.
      fs::remove(z, ec);
      if (::link(s->c_str(), z.c_str()) != 0) return keep_render_path(k, row);
      // link can't replace an existing target but rename can, in one step, so the new name is made
      // aside and then renamed.
      int err = do_rename(z, t);
      if (err != 0) throw os_error(err, "move " + display_path(z) + " to " + display_path(t));
    }
    update(k, row, *x, path_text(t));
  }

  const Library& lib_;
  const AuditHooks& hooks_;
  std::optional<db::Statement> vod_files_;
  std::optional<db::Statement> updates_[5];  // by Kind
};

}  // namespace

void audit_library_files(Library& lib, const AuditHooks& hooks) {
  Auditor a(lib, hooks);
  // Must run before move_all, which makes settling files of its own.
  a.sweep_settling();
  int failed = in_transaction(lib, [&](Library&) { return a.move_all(); });
  // Thrown after in_transaction has returned, so the rows that failed don't undo the updates of
  // the others.
  if (failed > 0) throw Error(std::to_string(failed) + " not moved, left for the next start");
}

}  // namespace larkspool
