#pragma once
// Hand-outs: what another program is given for a clip's or an edit's rendered file. Not the
// render under its own name and place, but a second name for the same file in the clip's
// own folder (clips/{id} of the storage folder), named the way a person would name the
// clip. Guarantees:
//   - a hand-out normally costs one hard link; an earlier hand-out of the unchanged file (same
//     size and modification time) is reused, a changed file takes the next numbered name;
//   - where linking is impossible and copying is allowed, the copy is written under a hidden
//     temporary name and moved into place, so a half-written copy never carries the name;
//   - naming never fails and runs no program;
//   - the copy's temporary is always a new file, never opened through a link, and the copy
//     takes its name only while nothing is there.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/db/library.h"

namespace larkspool {

// The state of a clip's rendered file. The caller holds the library's lock.
struct ClipFileState {
  enum class Kind { Made, NotMade, Failed } kind = Kind::NotMade;
  std::filesystem::path file;  // Made
  std::string message;         // Failed: a sentence for the user, or the database's error
};
ClipFileState clip_file_state(const Library& lib, int64_t clip);

// The file name the clip or edit is handed out under. `intermediate`: the clip encoding in
// force makes QuickTime-family files (DNxHR, ProRes); it only picks extensions the rendered
// file does not give. The caller holds the library's lock.
std::string clip_handout_name(const Library& lib, bool intermediate, int64_t clip);

// The hand-out path of `file` under `wanted` in the clip's folder, or the error.
std::filesystem::path place_handout(const std::filesystem::path& storage, int64_t clip,
                                    const std::filesystem::path& file, std::string_view wanted, bool copy_allowed);
// place_handout with copying allowed; on an error the line is written on standard error and
// the rendered file itself is answered.
std::filesystem::path handout_file_name(const std::filesystem::path& storage, int64_t clip,
                                        const std::filesystem::path& file, std::string_view wanted);

// Records that a path was handed out: inside the clip's folder at least 1, the rendered file
// itself 2 (handed out for good). Throws when the row cannot be written.
void note_handed_out(const Library& lib, const std::filesystem::path& storage, int64_t clip,
                     const std::filesystem::path& handed);

}  // namespace larkspool
