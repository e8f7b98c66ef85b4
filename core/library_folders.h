#pragma once
#include <filesystem>
#include <optional>

namespace larkspool {

// The library's three folders, resolved once at start and copied by value into every holder.
// What lies inside the first two is named in core/paths/layout.h.
struct LibraryFolders {
  std::filesystem::path data;     // the records: library.sqlite, settings.json, choices.json …
  // Where the library stores its files: installed tools and models, downloaded and received
  // media, renders, pictures, peaks, storyboards, footage and work files.
  std::filesystem::path storage;
  std::optional<std::filesystem::path> videos;  // where rendered files the user keeps go
};

}  // namespace larkspool
