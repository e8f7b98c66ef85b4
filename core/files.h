#pragma once
// Whole-file writes and small file helpers.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace larkspool {

namespace fs = std::filesystem;

// Writes to a sibling temporary ("{name}{temp_suffix}"), syncs it, then renames it over the
// target, so a crash leaves the old file or the new one, never a mix.
void write_file_atomic(const fs::path& target, std::string_view bytes, std::string_view temp_suffix = ".part");
// What a failed rename does with the temporary: removes it, or leaves it for the next
// write to replace.
enum class FailedMove { remove_temp, keep_temp };
// The same through a temporary of the caller's naming (it must be a sibling of the target).
void write_file_atomic_via(const fs::path& target, std::string_view bytes, const fs::path& temp,
                           FailedMove failed_move = FailedMove::remove_temp);

// The whole file; none when it does not exist; an Error for any other failure.
std::optional<std::string> read_file_if_exists(const fs::path& p);
std::string read_file(const fs::path& p);
// The whole file when it holds at most `limit` bytes (no more than one byte over is read);
// none when it is longer; an Error when it cannot be read or doesn't exist.
std::optional<std::string> read_file_up_to(const fs::path& p, size_t limit);

// The path is a regular file, links followed; false on any failure to look.
bool regular_file_exists(const fs::path& p);

// Takes an exclusive lock on `file` (made when missing) and keeps it for the rest of the
// process; false when another process holds it. The descriptor is close-on-exec, so no
// started program keeps the lock alive, and a restart by exec gives it back first.
bool hold_file_lock_for_life(const fs::path& file);

// Removes a file (or an empty folder); failures ignored: for leftovers that may be gone.
void remove_quietly(const fs::path& p);
// Removes a path with everything in it; failures ignored.
void remove_all_quietly(const fs::path& p);
// Removes the file when the scope ends, however it ends (a lookup's temporary details).
class RemoveAtScopeEnd {
public:
  explicit RemoveAtScopeEnd(fs::path p) : path_(std::move(p)) {}
  ~RemoveAtScopeEnd() { remove_quietly(path_); }
  RemoveAtScopeEnd(const RemoveAtScopeEnd&) = delete;
  RemoveAtScopeEnd& operator=(const RemoveAtScopeEnd&) = delete;

private:
  fs::path path_;
};

// A path as shown in messages: the home folder as "~" (whole components only).
std::string display_path(const fs::path& p);
// The same with the home folder given, for tests.
std::string display_path(const fs::path& p, const std::string& home);

// The user's home folder (HOME, else the user database); empty when unknown.
std::string home_folder();

}  // namespace larkspool
