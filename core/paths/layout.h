#pragma once
// The library's layout: the name of every file and folder the library keeps in its data and
// storage folders, written once here, and the function that joins each one. Code elsewhere
// asks for a path by what it holds; apps/desktop/tests/layout_only_in_paths.sh fails on a
// layout name joined anywhere else. Header only, so core/db (below core/paths) opens the
// library file by it too.
#include <filesystem>
#include <string_view>

#include "core/library_folders.h"

namespace larkspool {

namespace layout {
// In the data folder.
inline constexpr std::string_view library_file = "library.sqlite";
inline constexpr std::string_view settings_file = "settings.json";
inline constexpr std::string_view choices_file = "choices.json";
inline constexpr std::string_view playable_file = "playable.json";
inline constexpr std::string_view layers_file = "layers.json";
inline constexpr std::string_view lock_file = ".lock";
// In the storage folder.
inline constexpr std::string_view tools = "bin";
inline constexpr std::string_view models = "models";
inline constexpr std::string_view work = "work";
inline constexpr std::string_view media = "media";
inline constexpr std::string_view received = "received";  // inside media
inline constexpr std::string_view incoming = "incoming";  // inside received
inline constexpr std::string_view thumbs = "thumbs";
inline constexpr std::string_view clip_thumbs = "clip-thumbs";
inline constexpr std::string_view peaks = "peaks";
inline constexpr std::string_view storyboards = "storyboards";
inline constexpr std::string_view footage = "footage";
inline constexpr std::string_view clips = "clips";
inline constexpr std::string_view emotes = "emotes";
inline constexpr std::string_view emote_lists = "words";  // inside emotes
inline constexpr std::string_view gpu_addon = "gpu";
inline constexpr std::string_view gpu_addon_staging = "gpu.partial";
inline constexpr std::string_view leftovers_file = "leftovers.json";
inline constexpr std::string_view started_tools = "started-tools";
inline constexpr std::string_view annotations_filter = "annotations-filter.bin";
inline constexpr std::string_view annotations_filter_etag = "annotations-filter.etag";
inline constexpr std::string_view annotations_filter_part = "annotations-filter.part";
// Left by older versions; start-up removes them.
inline constexpr std::string_view old_preview = "preview";
inline constexpr std::string_view old_embed = "embed";
}  // namespace layout

// The data folder's files.
inline std::filesystem::path library_file(const LibraryFolders& f) { return f.data / layout::library_file; }
inline std::filesystem::path settings_file(const LibraryFolders& f) { return f.data / layout::settings_file; }
inline std::filesystem::path choices_file(const LibraryFolders& f) { return f.data / layout::choices_file; }
inline std::filesystem::path playable_file(const LibraryFolders& f) { return f.data / layout::playable_file; }
// The timeline layers file.
inline std::filesystem::path layers_file(const LibraryFolders& f) { return f.data / layout::layers_file; }
// The file whose lock says which program uses the library.
inline std::filesystem::path library_lock_file(const LibraryFolders& f) { return f.data / layout::lock_file; }

// The storage folder's folders and files.
// The tools the library installed (yt-dlp, ffmpeg, deno); they win over PATH.
inline std::filesystem::path tools_folder(const LibraryFolders& f) { return f.storage / layout::tools; }
inline std::filesystem::path models_folder(const LibraryFolders& f) { return f.storage / layout::models; }
inline std::filesystem::path work_folder(const LibraryFolders& f) { return f.storage / layout::work; }
inline std::filesystem::path media_folder(const LibraryFolders& f) { return f.storage / layout::media; }
inline std::filesystem::path received_folder(const LibraryFolders& f) { return media_folder(f) / layout::received; }
inline std::filesystem::path thumbs_folder(const LibraryFolders& f) { return f.storage / layout::thumbs; }
inline std::filesystem::path clip_thumbs_folder(const LibraryFolders& f) { return f.storage / layout::clip_thumbs; }
inline std::filesystem::path peaks_folder(const LibraryFolders& f) { return f.storage / layout::peaks; }
inline std::filesystem::path storyboards_folder(const LibraryFolders& f) { return f.storage / layout::storyboards; }
inline std::filesystem::path footage_folder(const LibraryFolders& f) { return f.storage / layout::footage; }
inline std::filesystem::path clips_folder(const LibraryFolders& f) { return f.storage / layout::clips; }
// Emote pictures, and the channels' emote word lists in a folder of their own.
inline std::filesystem::path emotes_folder(const LibraryFolders& f) { return f.storage / layout::emotes; }
inline std::filesystem::path emote_lists_folder(const LibraryFolders& f) {
  return emotes_folder(f) / layout::emote_lists;
}
// The GPU add-on, and the folder it is assembled in before it is renamed into place.
inline std::filesystem::path gpu_addon_folder(const LibraryFolders& f) { return f.storage / layout::gpu_addon; }
inline std::filesystem::path gpu_addon_staging(const LibraryFolders& f) {
  return f.storage / layout::gpu_addon_staging;
}
// The process groups of the tools this run started, so that the next start can stop any that a
// killed run left writing.
inline std::filesystem::path started_tools_folder(const LibraryFolders& f) { return f.storage / layout::started_tools; }
// Render files whose removal failed, kept to try again.
inline std::filesystem::path leftovers_file(const LibraryFolders& f) { return f.storage / layout::leftovers_file; }
// The annotations filter as last downloaded, its entity tag, and the new one while it is written.
inline std::filesystem::path annotations_filter_file(const LibraryFolders& f) {
  return f.storage / layout::annotations_filter;
}
inline std::filesystem::path annotations_filter_etag_file(const LibraryFolders& f) {
  return f.storage / layout::annotations_filter_etag;
}
inline std::filesystem::path annotations_filter_part_file(const LibraryFolders& f) {
  return f.storage / layout::annotations_filter_part;
}

}  // namespace larkspool
