#pragma once
#include <filesystem>
#include <optional>

namespace larkspool {

// The library's three folders, resolved once at start and copied by value into every holder.
struct LibraryFolders {
  std::filesystem::path data;                   // library.sqlite, settings.json, choices.json …
  std::filesystem::path second;                 // bin, models, work, media, clips, thumbs …
  std::optional<std::filesystem::path> videos;  // where rendered files the user keeps go
};

}  // namespace larkspool
