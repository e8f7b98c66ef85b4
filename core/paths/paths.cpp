/*
 * Builds the paths of the library's files from ids and cleaned extensions, and reads ids back out
 * of such names. Names are decimal ids joined by "-" or ".", so the builders and the parsers have
 * to change together. Lookups of a video's files read its row and turn a stored extension into a
 * path through the same builders, without looking at the disk. The checks on foreign paths compare
 * whole components, and one of them also resolves links.
 */
#include "core/paths/paths.h"

#include <sys/stat.h>
#include <cerrno>
#include <charconv>

#include "core/db/library.h"
#include "core/db/row.h"
#include "core/error.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/paths/components.h"
#include "core/text.h"

namespace larkspool {

std::string id_text(int64_t id) { return std::to_string(id); }

// Takes one to ten ASCII letters or digits and lowers them, so "MP4" gives "mp4". With no dot or
// separator let through, the result can be joined to a stem without leading to another folder.
std::optional<std::string> clean_ext(std::string_view ext) {
  if (ext.empty() || ext.size() > 10) return std::nullopt;
  std::string out;
  for (char c : ext) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) return std::nullopt;
    out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return out;
}

// For showing and for storing as text: bytes that are not valid UTF-8 are replaced, so such a
// path's text no longer names the same file.
std::string path_text(const fs::path& p) { return utf8_lossy(p.native()); }

namespace {
// Appends to the name rather than replacing an extension, so a dot already in the stem is kept.
fs::path with_ext(fs::path stem, std::string_view ext) {
  stem += ".";
  stem += std::string(ext);
  return stem;
}
void make_dirs(const fs::path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) throw os_error(ec.value(), "create " + display_path(p));
}
void set_private(const fs::path& p) {
  if (::chmod(p.c_str(), 0700) != 0) throw os_error(errno, "protect " + display_path(p));
}
}  // namespace

// Can be run again on an existing library: folders already there are no error, and both top
// folders are set back to owner-only access each time. The first failure throws and leaves what
// was made so far.
void create_library_folders(const LibraryFolders& f) {
  make_dirs(f.data);
  make_dirs(f.storage);
  for (const fs::path& sub : {tools_folder(f), models_folder(f), work_folder(f), thumbs_folder(f)}) make_dirs(sub);
  set_private(f.data);
  set_private(f.storage);
}

std::vector<fs::path> storage_folder_entries(const fs::path& storage) {
  std::vector<fs::path> out;
  for (std::string_view n : {layout::media, layout::thumbs, layout::peaks, layout::storyboards, layout::footage,
                             layout::clips, layout::leftovers_file, layout::clip_thumbs, layout::work})
    out.push_back(storage / n);
  return out;
}

std::vector<fs::path> cache_folders(const LibraryFolders& f) {
  return {models_folder(f),    tools_folder(f),  gpu_addon_staging(f),
          gpu_addon_folder(f), emotes_folder(f), work_folder(f)};
}

std::vector<fs::path> old_folders(const LibraryFolders& f) {
  return {f.storage / layout::old_preview, f.storage / layout::old_embed};
}

uint64_t folder_size(const fs::path& p) {
  struct stat st;
  // A link counts with its own size and is not followed, so a link back to a parent can't make the
  // recursion endless.
  if (::lstat(p.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return uint64_t(st.st_size);
  uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(p, ec), end;
  if (ec) return 0;
  // Entries that can't be read add nothing, and a listing that breaks off leaves the sum reached
  // so far. The folders' own sizes are not counted.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    total += folder_size(it->path());
  }
  return total;
}

std::string clip_thumb_name(int64_t clip) { return id_text(clip) + ".png"; }
fs::path clip_thumb_path(const fs::path& f, int64_t clip) { return f / layout::clip_thumbs / clip_thumb_name(clip); }

fs::path probe_json_path(const fs::path& f, unsigned __int128 stamp) {
  std::string digits;
  // std::to_string has no form for 128-bit numbers, so the digits are taken from the low end and
  // put in front: 120 gives "0", "20", "120". The test comes last so that 0 still gives one digit.
  do {
    digits.insert(digits.begin(), char('0' + int(stamp % 10)));
    stamp /= 10;
  } while (stamp);
  return f / layout::work / ("probe-" + digits + ".json");
}

fs::path info_json_path(const fs::path& f, int64_t vod) { return f / layout::work / (id_text(vod) + ".info.json"); }
fs::path footage_info_path(const fs::path& f, int64_t vod) {
  return f / layout::work / ("footage-" + id_text(vod) + ".info.json");
}
fs::path video_info_path(const fs::path& f, int64_t vod) {
  return f / layout::work / ("video-" + id_text(vod) + ".info.json");
}
fs::path work_file_path(const fs::path& f, int64_t vod, std::string_view ext) {
  return with_ext(work_stem_path(f, vod), ext);
}
fs::path work_stem_path(const fs::path& f, int64_t vod) { return f / layout::work / id_text(vod); }
fs::path stretch_audio_path(const fs::path& f, int64_t vod, int64_t stretch) {
  return f / layout::work / (id_text(vod) + ".s" + id_text(stretch));
}
// Just the last component of `name` is used, so "x/../7.png" gives "7.png" inside the thumbs
// folder.
fs::path thumb_path(const fs::path& f, std::string_view name) { return f / layout::thumbs / file_name_of(name); }
fs::path media_file_path(const fs::path& f, int64_t vod, std::string_view ext) {
  return with_ext(vod_media_stem_path(f, vod), ext);
}
fs::path vod_media_stem_path(const fs::path& f, int64_t vod) { return f / layout::media / id_text(vod); }
fs::path received_file_path(const fs::path& f, int64_t vod, std::string_view ext) {
  return with_ext(f / layout::media / layout::received / id_text(vod), ext);
}
fs::path incoming_folder(const fs::path& f) { return f / layout::media / layout::received / layout::incoming; }
fs::path gpu_model_folder(const fs::path& f) { return f / layout::models / std::string(gpu_model_folder_name); }

// Each byte is mixed in before the multiplication, which wraps at 64 bits. Storyboard file names
// carry the result, so another hash would no longer find the storyboards already made.
uint64_t fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

fs::path storyboard_path(const fs::path& f, int64_t vod, const fs::path& video) {
  static const char hex[] = "0123456789abcdef";
  uint64_t h = fnv1a64(path_text(video));
  std::string digits(16, '0');
  // Filled from the right, lowest four bits first, which leaves leading zeros in place: the hash
  // part has 16 digits whatever its value.
  for (int i = 15; i >= 0; --i, h >>= 4) digits[size_t(i)] = hex[h & 15];
  return f / layout::storyboards / (id_text(vod) + "-" + digits + ".sb");
}

fs::path clips_folder(const fs::path& f) { return f / layout::clips; }
fs::path clip_folder(const fs::path& f, int64_t clip) { return clips_folder(f) / id_text(clip); }
fs::path clip_file_path(const fs::path& f, int64_t clip, std::string_view ext) {
  return with_ext(clip_folder(f, clip), ext);
}
// Make 0 has the plain name: clip 12 gives "12.mp4" for make 0 and "12-3.mp4" for make 3.
// `check_inside_library` relies on this to tell the makes apart.
fs::path clip_render_path(const fs::path& f, int64_t clip, int64_t make, std::string_view ext) {
  if (make == 0) return clip_file_path(f, clip, ext);
  return with_ext(clips_folder(f) / (id_text(clip) + "-" + id_text(make)), ext);
}

// Joining an empty name leaves a separator at the end, so `render` can append the file name
// directly. The text must stay equal to that of `clip_render_path`.
ClipRenderTexts::ClipRenderTexts(const fs::path& f) : folder_(path_text(clips_folder(f) / "")) {}

// The clips folder's text ends in a whole character ("clips/"), so the lossy text of the
// whole path is the folder's followed by the name's, which is ASCII.
std::string ClipRenderTexts::render(int64_t clip, int64_t make, std::string_view ext) const {
  // A 64-bit number takes at most 20 characters with its sign, so two of them and the dash need 41
  // and neither conversion can run out of room.
  char digits[48];
  char* end = std::to_chars(digits, digits + 24, clip).ptr;
  if (make != 0) {
    *end++ = '-';
    end = std::to_chars(end, digits + sizeof digits, make).ptr;
  }
  std::string out;
  out.reserve(folder_.size() + size_t(end - digits) + 1 + ext.size());
  out += folder_;
  out.append(digits, end);
  out += '.';
  out += ext;
  return out;
}

// The separate sound file in the work folder comes first; without a usable extension for it, the
// sound is taken from the video's source file.
std::optional<std::string> vod_audio_path(const Library& lib, int64_t vod) {
  // The row may be missing, or its extension empty or unusable; `value_or` folds these into one
  // empty result.
  auto ext = db::first_row(
                 lib, "SELECT audio_ext FROM vods WHERE id = ?1",
                 [](const db::Row& r) { return clean_ext(r.opt_text(0)); }, vod)
                 .value_or(std::nullopt);
  if (ext) return path_text(work_file_path(lib.folders().storage, vod, *ext));
  return vod_source_file(lib, vod);
}

// Tries the received file, then the source path as stored, then the file in the media folder. An
// extension that `clean_ext` refuses counts as not set, so the next choice is tried. The path
// returned may name a file that is gone.
std::optional<std::string> vod_source_file(const Library& lib, int64_t vod) {
  auto st = lib.prepare_kept("SELECT source_path, received_ext, video_ext FROM vods WHERE id = ?1");
  st.bind(1, vod);
  if (!st.step()) return std::nullopt;
  db::Row row(st);
  const fs::path& storage = lib.folders().storage;
  if (auto ext = clean_ext(row.opt_text(1))) return path_text(received_file_path(storage, vod, *ext));
  if (auto source = row.opt_text(0)) return source;
  if (auto ext = clean_ext(row.opt_text(2))) return path_text(media_file_path(storage, vod, *ext));
  return std::nullopt;
}

std::optional<std::string> vod_video_path(const Library& lib, int64_t vod) {
  auto ext = db::first_row(
                 lib, "SELECT video_ext FROM vods WHERE id = ?1",
                 [](const db::Row& r) { return clean_ext(r.opt_text(0)); }, vod)
                 .value_or(std::nullopt);
  if (ext) return path_text(media_file_path(lib.folders().storage, vod, *ext));
  return std::nullopt;
}

// Compares text and doesn't touch the disk. Whole components are compared, so "/a/bc" is not
// within "/a/b", and a folder is not within itself. Relative paths and paths with ".." are
// refused, since their text doesn't tell where they lead.
bool is_within(const fs::path& path, const fs::path& folder) {
  const std::string& p = path.native();
  if (p.empty() || p[0] != '/') return false;
  auto pc = path_components(p);
  for (const auto& c : pc)
    if (c == "..") return false;
  auto fc = path_components(folder.native());
  if (fc.empty()) return true;
  if (pc.size() <= fc.size()) return false;
  for (size_t i = 0; i < fc.size(); ++i)
    if (pc[i] != fc[i]) return false;
  return true;
}

bool ends_in_received_folder(const fs::path& folder) {
  return folder.filename() == layout::received && folder.parent_path().filename() == layout::media;
}

bool is_library_file(const fs::path& path, const fs::path& folder) {
  if (!is_within(path, folder)) return false;
  std::error_code ec;
  // The text may lie inside while a link on the way leads out, so the resolved paths are compared
  // as well. Both sides are resolved, or a library folder that is itself reached through a link
  // would match nothing. A path that can't be resolved, such as a missing file's, is judged by its
  // text.
  fs::path rp = fs::canonical(path, ec);
  if (ec) rp = path;
  fs::path rf = fs::canonical(folder, ec);
  if (ec) rf = folder;
  return is_within(rp, rf);
}

// Reads the make and extension from the file's name, builds the path the library would give them
// and demands the same components. The name is thus checked by being written again: for clip 5,
// "5-03.mp4" reads as make 3, whose path is "5-3.mp4", and is refused.
RenderName check_inside_library(const fs::path& base, int64_t clip, const fs::path& file) {
  std::string shown = path_text(file);
  std::string name = file_name_of(file.native());
  std::string stem = name_stem(name);
  // An empty stem gives make 0, whose path can't match this file, so the comparison below refuses
  // it.
  if (!is_valid_utf8(stem)) stem.clear();
  int64_t make = 0;
  std::string prefix = id_text(clip) + "-";
  if (stem.rfind(prefix, 0) == 0) {
    std::string rest = stem.substr(prefix.size());
    std::string_view digits = rest;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool all_digits = !digits.empty();
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    // The digits are checked first so that the message can tell a stray character from a number
    // out of range.
    auto n = all_digits ? parse_i64(rest) : std::nullopt;
    if (!n) {
      const char* why = rest.empty() ? "cannot parse integer from empty string"
                        : all_digits ? "number too large to fit in target type"
                                     : "invalid digit found in string";
      throw Error(why).context(shown + " isn't a make of clip " + id_text(clip));
    }
    make = *n;
  }
  auto ext = name_extension(name);
  if (!ext || !is_valid_utf8(*ext)) throw Error(shown + " has no extension");
  fs::path expected = clip_render_path(base, clip, make, *ext);
  if (path_components(expected.native()) != path_components(file.native()))
    throw Error(shown + " isn't where the library keeps it (" + path_text(expected) + ")");
  return {*ext, make};
}

// Accepts one number, or two joined by a dash, before the first dot. "12-34.jpg" gives
// "image/jpeg"; "12-3-4.jpg" and "12.old.jpg" give none. The extension must be in lower case.
std::optional<std::string_view> thumb_mime_type(std::string_view name) {
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view before = name.substr(0, dot), after = name.substr(dot + 1);
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  size_t dash = before.find('-');
  if (dash == std::string_view::npos) {
    if (!digits(before)) return std::nullopt;
  } else if (!digits(before.substr(0, dash)) || !digits(before.substr(dash + 1))) {
    return std::nullopt;
  }
  if (after == "jpg") return "image/jpeg";
  if (after == "png") return "image/png";
  if (after == "gif") return "image/gif";
  if (after == "webp") return "image/webp";
  return std::nullopt;
}

// Reads what `footage_key` writes: "7-1500-4250.mp4" is video 7 from 1.5 to 4.25 seconds. The name
// is cut at its first dot, and anything after a third dash is ignored.
std::optional<FootageName> parse_footage_name(const fs::path& path) {
  std::string name = utf8_lossy(file_name_of(path.native()));
  std::string_view head = std::string_view(name).substr(0, name.find('.'));
  int64_t nums[3];
  for (int k = 0; k < 3; ++k) {
    size_t dash = head.find('-');
    // The first two numbers need a dash after them; the third may run to the end.
    if (dash == std::string_view::npos && k < 2) return std::nullopt;
    auto n = parse_i64(head.substr(0, dash));
    if (!n) return std::nullopt;
    nums[k] = *n;
    if (dash != std::string_view::npos) head.remove_prefix(dash + 1);
  }
  return FootageName{nums[0], double(nums[1]) / 1000.0, double(nums[2]) / 1000.0};
}

std::string footage_key(int64_t vod, double start, double end) {
  // Rounded to whole milliseconds, as a product like 1.001 * 1000 may land just below the whole
  // number and would lose a millisecond if cut off.
  return id_text(vod) + "-" + id_text(round_to_i64(start * 1000)) + "-" + id_text(round_to_i64(end * 1000));
}

// Takes the id back out of a `storyboard_path` name. The part after the dash is not looked at, so
// a storyboard made for another path of the same video gives the same id.
std::optional<int64_t> storyboard_vod_id(std::string_view name) {
  constexpr std::string_view ext = ".sb";
  if (!name.ends_with(ext)) return std::nullopt;
  name.remove_suffix(ext.size());
  size_t dash = name.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  // The head holds no "-", so a sign can only be one "+".
  return parse_i64(name.substr(0, dash));
}

// Looks for a number in brackets after a space, at the end of the name or before a dot, and the
// last one wins: "Talk [2] [34].mp4" gives 34. Failing that, a name that is all digits up to its
// first dot gives that number, as "34.mp4" does.
std::optional<int64_t> media_name_vod_id(std::string_view name) {
  std::optional<int64_t> found;
  size_t from = 0;
  while ((from = name.find(" [", from)) != std::string_view::npos) {
    size_t open = from + 2;
    // The search goes on just behind this bracket, not behind its closing one, so in " [a
    // [12].mp4" the inner 12 is still found.
    from = open;
    size_t close = name.find(']', open);
    if (close == std::string_view::npos) break;
    std::string_view inner = name.substr(open, close - open);
    bool ok = !inner.empty();
    for (char c : inner) ok = ok && c >= '0' && c <= '9';
    if (!ok) continue;
    if (close + 1 != name.size() && name[close + 1] != '.') continue;
    if (auto n = parse_i64(inner)) found = n;
  }
  if (found) return found;
  size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view head = name.substr(0, dot);
  for (char c : head)
    if (c < '0' || c > '9') return std::nullopt;
  return parse_i64(head);
}

// Checks the form alone; whether such a video exists is not asked.
bool is_youtube_id(std::string_view t) {
  if (t.size() != 11) return false;
  for (char c : t) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Works byte by byte, so a character outside ASCII becomes several escapes: "é" in UTF-8 gives
// "%C3%A9". Separators are escaped too, "/" as "%2F", so this is for a single part of a URL and
// not for a whole one.
std::string percent_encode(std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative char shifted right would index before the start of
  // `hex`.
  for (unsigned char c : bytes) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~';
    if (keep) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace larkspool
