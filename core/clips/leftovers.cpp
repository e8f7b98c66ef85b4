/*
 * Deletes clip files and remembers those that resist, with their size and modification time, until
 * a later try succeeds. Deletions that fail go through add_leftover, retries drop what is gone or
 * changed, and both write the list to disk through save_leftovers. Functions given a Leftovers
 * take its lock themselves, while those given a LeftoverList rely on the caller holding it.
 */
#include "core/clips/leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <set>

#include "core/clips/messages.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/paths/paths.h"
#include "core/text.h"

namespace larkspool {
namespace fs = std::filesystem;

Leftovers& leftovers() {
  // Never destroyed, so code that still runs while the process exits can use the list.
  static Leftovers* list = new Leftovers();  // lives until the process ends
  return *list;
}

std::optional<Leftover> leftover_of(const fs::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  Leftover l{path, uint64_t(st.st_size), std::nullopt};
  // The seconds are stored unsigned, so a time before 1970 is recorded as none.
  if (st.st_mtim.tv_sec >= 0) l.modified = FileTime{uint64_t(st.st_mtim.tv_sec), uint32_t(st.st_mtim.tv_nsec)};
  return l;
}

namespace {

// Only a missing file or folder counts as gone: a file that cannot be looked at now (a
// folder without permission) may still be there, so it stays listed.
bool exists_now(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Two missing times count as equal, and then the size alone decides.
bool same_file_state(const Leftover& a, const Leftover& b) { return a.size == b.size && a.modified == b.modified; }

}  // namespace

std::vector<Leftover> parse_leftovers(std::string_view text) {
  JsonDoc doc = parse_json(text);
  JsonReader r(&doc);
  std::vector<Leftover> out;
  for (const Json& e : r.array(doc.root)) {
    if (!e.is_object()) r.invalid_type(e, "struct Leftover");
    StructReader s(r, e, "Leftover", {"path", "size", "modified"}, false);
    Leftover l;
    l.path = r.string(s.require("path"));
    l.size = r.u64(s.require("size"));
    if (const Json* m = s.get("modified"); m && !m->is_null()) {
      if (!m->is_object()) r.invalid_type(*m, "struct SystemTime");
      StructReader t(r, *m, "SystemTime", {"secs_since_epoch", "nanos_since_epoch"}, false);
      uint64_t nanos = r.u64(t.require("nanos_since_epoch"));
      // Checked before the narrowing to 32 bits, which would turn 4294967296 into 0.
      if (nanos >= 1'000'000'000) r.fail(*m, "nanoseconds out of range");
      l.modified = FileTime{r.u64(t.require("secs_since_epoch")), uint32_t(nanos)};
    }
    out.push_back(std::move(l));
  }
  return out;
}

Json leftovers_json(const std::vector<Leftover>& entries) {
  Json out = Json::array();
  for (const Leftover& l : entries) {
    // JSON text must be UTF-8. The throw reaches save_leftovers, which logs it and leaves the file
    // on disk as it was.
    if (!is_valid_utf8(l.path.native())) throw Error(std::string(clips_texts::leftover_path_not_utf8));
    Json e = Json::object();
    e["path"] = l.path.native();
    e["size"] = l.size;
    if (l.modified)
      e["modified"] = Json{{"secs_since_epoch", l.modified->secs}, {"nanos_since_epoch", l.modified->nanos}};
    else e["modified"] = nullptr;
    out.push_back(std::move(e));
  }
  return out;
}

void save_leftovers(const LeftoverList& list) {
  // Until start-up has set the file, changes stay in memory only.
  if (list.file.empty()) return;
  if (list.entries.empty()) {
    ::unlink(list.file.c_str());
    return;
  }
  // A failed save is logged and not thrown: the list in memory still holds and the next change
  // writes it again.
  try {
    fs::path temp = list.file;
    // leftovers.json gives leftovers.json.part in the same folder.
    temp.replace_extension("json.part");
    write_file_atomic_via(list.file, write_json(leftovers_json(list.entries)), temp);
  } catch (const std::exception& e) {
    log_line(fill_text(clips_texts::leftovers_not_saved, {list.file.string(), as_error(e).message()}));
  }
}

void add_leftover(LeftoverList& list, const fs::path& path) {
  auto l = leftover_of(path);
  if (!l) return;
  // An older entry for the path goes first, so a path is listed once, with the state the file has
  // now.
  std::erase_if(list.entries, [&](const Leftover& e) { return e.path == path; });
  list.entries.push_back(std::move(*l));
  save_leftovers(list);
}

// Builds the list anew from the files that are unchanged and still cannot be deleted, in their old
// order.
void retry_leftover_list(LeftoverList& list) {
  if (list.entries.empty()) return;
  std::vector<Leftover> kept;
  for (Leftover& e : list.entries) {
    auto now = leftover_of(e.path);
    if (!now || !same_file_state(*now, e)) continue;  // gone, or another file by now
    if (::unlink(e.path.c_str()) == 0) continue;
    if (exists_now(e.path)) kept.push_back(std::move(e));
  }
  list.entries = std::move(kept);
  save_leftovers(list);
}

void remove_or_keep_leftover(const fs::path& path, Leftovers& list) {
  // The lock is taken only when the file resisted, so an ordinary deletion never waits for it.
  if (::unlink(path.c_str()) == 0 || !exists_now(path)) return;
  add_leftover(*list.lock(), path);
}

void forget_leftover(const fs::path& path, Leftovers& list) {
  auto held = list.lock();
  // The file is written only when an entry was really dropped.
  if (std::erase_if(held->entries, [&](const Leftover& e) { return e.path == path; }) > 0) save_leftovers(*held);
}

void retry_leftovers(Leftovers& list) { retry_leftover_list(*list.lock()); }

void sweep_clip_folder(const fs::path& storage, int64_t clip, const fs::path& file, Leftovers& list) {
  fs::path folder = clip_folder(storage, clip);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  // The file must still exist at this point, because its size and time are what the others are
  // compared with.
  auto model = leftover_of(file);
  if (!model) return;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    std::error_code fe;
    if (!fs::is_regular_file(p, fe)) continue;
    auto l = leftover_of(p);
    // Hard links and copies made by place_handout share both values with the render; an earlier
    // render's hand-out normally differs and stays.
    if (!l || !same_file_state(*l, *model)) continue;
    // The lock is taken for each file that resists and not for the whole walk.
    if (::unlink(p.c_str()) != 0 && exists_now(p)) add_leftover(*list.lock(), p);
  }
}

void delete_clip_files(const fs::path& storage, int64_t clip, const std::optional<fs::path>& render_file,
                       bool handed_out, Leftovers& list) {
  fs::path folder = clip_folder(storage, clip);
  // A render outside the clips folder is left alone, and so are its copies.
  if (render_file && is_within(*render_file, clips_folder(storage))) {
    // Must come before the render is removed, since the sweep reads the size and time from it.
    // Once handed out, the copies stay, and the folder holding them stays too because it is not
    // empty.
    if (!handed_out) sweep_clip_folder(storage, clip, *render_file, list);
    remove_or_keep_leftover(*render_file, list);
  }
  ::rmdir(folder.c_str());  // only when left empty
}

}  // namespace larkspool
