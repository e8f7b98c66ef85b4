#pragma once
// The archive manager's extraction protocol, served for one drag: the drag offers the
// session bus's unique name and an object path; a file manager that gets the drop calls
// org.kde.ark.DndExtract.extractSelectedFilesTo(folder) there, the call is answered at once,
// and the files are copied into that folder on a thread of their own as soon as they are made.
// What holds:
//   - Only the program the drag's targets were handed to (the process of the destination
//     window) may call it; any other caller gets a D-Bus error and nothing is copied.
//   - Only the first accepted call of a drag copies.
//   - Nothing in the folder is ever replaced or followed: the temporary is created new
//     (never through a link), and the final name is taken only while nothing is there.
//   - The object is unregistered by whichever ends last, the drag or the copy; when an
//     extraction was asked for, its result is the drag's Outcome.
#include <gio/gio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dragndrop-source/drag_source.h"

namespace larkspool::dragndrop {

// How an extraction ended: none, or the message of why it failed.
struct ExtractResult {
  std::optional<std::string> failure;
};

// Copies the drag's files into `folder`, each once it is made, under a free name: the file's
// own, else "{stem} ({n}).{ext}" from n = 2. Waits without limit for files being made.
ExtractResult extract_to_folder(const std::filesystem::path& folder, const DragFiles& files);

class ArkService : public std::enable_shared_from_this<ArkService> {
public:
  ~ArkService();
  const std::string& unique_name() const { return unique_name_; }
  const std::string& object_path() const { return object_path_; }
  // The process allowed to ask for the files.
  void allow_peer(uint32_t pid);
  // Safe to call more than once and from any thread.
  void unregister();
  // At the drag's finish: true when an extraction was asked for, whose result then becomes
  // the drag's Outcome (now, or when the copy ends); false: the object is gone and the drag
  // reports its own.
  bool finish_with(const EventCallback& events);
  // For a drag that never started: unregisters now, or when a running copy ends.
  void release();

  struct Shared;  // the request's state, shared with the method handler and the copy

private:
  friend std::shared_ptr<ArkService> register_ark_extract(SharedFiles files);
  ArkService() = default;
  std::string unique_name_, object_path_;
  GDBusConnection* connection_ = nullptr;
  std::mutex registration_mutex_;
  guint registration_ = 0;
  std::shared_ptr<Shared> shared_;
};

// None when there is no session bus, no unique name or the object cannot be registered.
std::shared_ptr<ArkService> register_ark_extract(SharedFiles files);
// Sends the extraction's Outcome: Elsewhere, copied, made, delivered on success.
void report_ark_outcome(const EventCallback& events, const ExtractResult& result);

inline constexpr std::string_view ark_interface = "org.kde.ark.DndExtract";
inline constexpr std::string_view ark_service_target = "application/x-kde-ark-dndextract-service";
inline constexpr std::string_view ark_path_target = "application/x-kde-ark-dndextract-path";

}  // namespace larkspool::dragndrop
