#pragma once
// Where every file of a library lies and how its name is made from ids and recorded
// extensions. The builders here and in layout.h are the one place these names are made.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/library_folders.h"
#include "core/paths/layout.h"

namespace larkspool {

class Library;
namespace fs = std::filesystem;

// Model folders inside "models".
inline constexpr std::string_view cpu_model_folder_name = "parakeet-tdt-0.6b-v3-int8wo";
inline constexpr std::string_view gpu_model_folder_name = "parakeet-tdt-0.6b-v3-fp16";

// Decimal text of an id, as it appears in file names.
std::string id_text(int64_t id);
// A stored extension counts only when it is 1 to 10 ASCII letters or digits; lower-cased.
std::optional<std::string> clean_ext(std::string_view ext);
inline std::optional<std::string> clean_ext(const std::optional<std::string>& ext) {
  return ext ? clean_ext(std::string_view(*ext)) : std::nullopt;
}
inline std::optional<std::string> clean_ext(std::optional<std::string_view> ext) {
  return ext ? clean_ext(*ext) : std::nullopt;
}
// A path as text for ffmpeg, the interface and the database (invalid UTF-8 replaced).
std::string path_text(const fs::path& p);

// Folder operations.
void create_library_folders(const LibraryFolders& folders);
// What a library keeps in its storage folder, as moved aside with a library that cannot open.
std::vector<fs::path> storage_folder_entries(const fs::path& storage);
// The program's own downloads in the storage folder, in the order a repair deletes them.
std::vector<fs::path> cache_folders(const LibraryFolders& f);
// Folders older versions left in the storage folder; start-up removes them.
std::vector<fs::path> old_folders(const LibraryFolders& f);
uint64_t folder_size(const fs::path& p);

// Pure builders; `folder` is the storage folder.
fs::path clip_thumb_path(const fs::path& folder, int64_t clip);
// The picture's name inside its folder (clip_thumb_path's last part).
std::string clip_thumb_name(int64_t clip);
fs::path probe_json_path(const fs::path& folder, unsigned __int128 stamp);
fs::path info_json_path(const fs::path& folder, int64_t vod);
fs::path footage_info_path(const fs::path& folder, int64_t vod);
fs::path video_info_path(const fs::path& folder, int64_t vod);
fs::path work_file_path(const fs::path& folder, int64_t vod, std::string_view ext);
fs::path work_stem_path(const fs::path& folder, int64_t vod);
fs::path stretch_audio_path(const fs::path& folder, int64_t vod, int64_t stretch);
// Only the last component of `name` is used: a recorded name never leaves "thumbs".
fs::path thumb_path(const fs::path& folder, std::string_view name);
fs::path media_file_path(const fs::path& folder, int64_t vod, std::string_view ext);
fs::path vod_media_stem_path(const fs::path& folder, int64_t vod);
fs::path received_file_path(const fs::path& folder, int64_t vod, std::string_view ext);
fs::path incoming_folder(const fs::path& folder);
fs::path gpu_model_folder(const fs::path& folder);
fs::path storyboard_path(const fs::path& folder, int64_t vod, const fs::path& video);
// The clips folder, and clips/{id} there: the copies of the clip's handed-out renders.
fs::path clips_folder(const fs::path& folder);
fs::path clip_folder(const fs::path& folder, int64_t clip);
fs::path clip_file_path(const fs::path& folder, int64_t clip, std::string_view ext);
fs::path clip_render_path(const fs::path& folder, int64_t clip, int64_t make, std::string_view ext);
// path_text of clip_render_path for many clips of one storage folder: the clips folder's
// text is made once, and each name is put together as text.
class ClipRenderTexts {
public:
  explicit ClipRenderTexts(const fs::path& folder);
  // `ext` as clean_ext leaves it.
  std::string render(int64_t clip, int64_t make, std::string_view ext) const;

private:
  std::string folder_;  // with its separator
};
uint64_t fnv1a64(std::string_view bytes);

// Row-reading builders: database errors propagate; nothing recorded gives none.
std::optional<std::string> vod_audio_path(const Library& lib, int64_t vod);
std::optional<std::string> vod_source_file(const Library& lib, int64_t vod);
std::optional<std::string> vod_video_path(const Library& lib, int64_t vod);

// Containment checks.
bool is_within(const fs::path& path, const fs::path& folder);
// True when a folder's last two names are those of the received folder (media/received),
// wherever it lies.
bool ends_in_received_folder(const fs::path& folder);
bool is_library_file(const fs::path& path, const fs::path& folder);
struct RenderName {
  std::string ext;
  int64_t make = 0;
};
// The extension and make of a rendered file of `clip`, or an error when it lies anywhere
// but where the library keeps that clip's renders.
RenderName check_inside_library(const fs::path& base, int64_t clip, const fs::path& file);

// Name readers.
std::optional<std::string_view> thumb_mime_type(std::string_view name);
struct FootageName {
  int64_t vod;
  double start, end;
};
std::optional<FootageName> parse_footage_name(const fs::path& path);
// A footage section's key, its files' names and its media address: the VOD id, start and
// end joined by "-", the times in whole milliseconds (halves away from zero, saturated,
// NaN as 0).
std::string footage_key(int64_t vod, double start, double end);
std::optional<int64_t> media_name_vod_id(std::string_view name);
// The VOD of a storyboard file name ("{VOD id}-{more}.sb"): the integer before the first "-".
std::optional<int64_t> storyboard_vod_id(std::string_view name);
bool is_youtube_id(std::string_view text);
std::string percent_encode(std::string_view bytes);

// Walkers and removers: every failure is skipped; what stays is left for a later pass.
void remove_vod_thumbs(const fs::path& thumbs, int64_t vod);
void tidy_media_folder(const fs::path& base, const std::vector<int64_t>& vods);
void remove_vod_files_in(const fs::path& folder, int64_t vod);
void remove_vod_media_files(const fs::path& base, int64_t vod);
void remove_vod_work_files(const fs::path& base, int64_t vod);
void remove_matching_entries(const fs::path& folder, std::string_view prefix);
void remove_stretch_audio(const fs::path& folder, int64_t vod, int64_t stretch);
void remove_vod_storyboards(const fs::path& storyboards, int64_t vod);
std::optional<fs::path> largest_part_file(const fs::path& folder, int64_t vod);
// The VODs that largest_part_file finds a file for, from one look at the two folders.
std::unordered_set<int64_t> vods_with_part_files(const fs::path& folder);
struct FootageFile {
  fs::path path;
  double start, end;
};
std::vector<FootageFile> vod_footage_files(const fs::path& footage, int64_t vod);
void touch_access_time(const fs::path& path, std::chrono::system_clock::time_point when);

}  // namespace larkspool
