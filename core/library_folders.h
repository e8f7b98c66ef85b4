#pragma once
// The library's folders as one plain value, kept apart from core/paths so that the records
// carrying them (the program's state, the pipeline's and the set-up's inputs) need not
// include the layout. Start-up resolves them once and every holder keeps its own copy: they
// never change while the program runs, and nothing here touches the disk. Names inside
// `data` and `storage` are made only by core/paths; a file outside both still belongs to
// the library when it lies in `videos` (a rendered clip the user keeps).
#include <filesystem>
#include <optional>

namespace larkspool {

struct LibraryFolders {
  std::filesystem::path data;  // the records: library.sqlite, settings.json, choices.json …
  // Where the library stores its files: installed tools and models, downloaded and received
  // media, renders, pictures, peaks, storyboards, footage and work files.
  std::filesystem::path storage;
  // Where rendered files the user keeps go; none when the user's folders name no videos
  // folder.
  std::optional<std::filesystem::path> videos;
};

}  // namespace larkspool
