#pragma once
// The records that commands share, put into the shell's managed state at start. A command
// names the records it needs as parameters (command.h); start-up fills them in and no
// command file includes the start-up code. Each record says under which field name the
// shell's missing-state answer names it.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/library_folders.h"

namespace larkspool::desktop {
namespace fs = std::filesystem;

// The interface's kept choices, read from choices.json at start.
struct KeptChoices {
  static constexpr std::string_view state_field = "choices";
  fs::path file;
  std::mutex mutex;  // taken by the two kept-choice commands, which run on other threads
  std::map<std::string, std::string> entries;
};

// What choices.json may hold: longer keys or values are skipped, and so are choices beyond
// the first 200 in key order.
inline constexpr size_t kMaxChoices = 200;
inline constexpr size_t kMaxChoiceKey = 100;
inline constexpr size_t kMaxChoiceValue = 4096;

// How opening the library went; never changed after start-up, so readers take no lock.
struct LibraryProblem {
  static constexpr std::string_view state_field = "problem";
  fs::path library_file;
  std::optional<std::string> problem;                // the error chain, when it failed
  std::optional<larkspool::LibraryFolders> folders;  // present exactly with `problem`
};

}  // namespace larkspool::desktop
