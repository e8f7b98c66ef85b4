#pragma once
// The dragged files as the drag source asks about them: one provider per file, all of a
// drag sharing one look at every file (so the drag source's one question per decision costs
// one pass over the drag's clips) and one `making` callback.
//   - A clip's state is read with the library's lock tried for at most 50 ms per clip (the
//     GTK thread asks); a clip whose lock could not be had counts as not made yet.
//   - A made clip goes out under its hand-out name by a hard link, never a copy; when no
//     link can be made the render's own file goes out and is recorded so.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/commands/drag_out/drag_events.h"
#include "dragndrop-source/drag_source.h"

namespace larkspool::desktop {

// Every file of a drag, in order: Ready with the path to hand out, Pending, or Failed.
using StateCheck = std::shared_ptr<const std::function<std::vector<larkspool::dragndrop::FileStatus>()>>;
using MakingCallback = std::shared_ptr<const std::function<void()>>;

std::vector<larkspool::dragndrop::FileStatus> clip_drag_states(ClipDrag& drag);

class DragFileProvider : public larkspool::dragndrop::FileProvider {
public:
  DragFileProvider(std::shared_ptr<AppState> state, std::optional<int64_t> watched_job, std::string name,
                   StateCheck check, MakingCallback making, size_t index);
  std::filesystem::path path() const override;
  larkspool::dragndrop::FileStatus status() const override;
  std::string type_identifier() const override;
  void copy(const std::filesystem::path& from, const std::filesystem::path& to) const override;
  void making() const override;

private:
  std::shared_ptr<AppState> state_;
  std::optional<int64_t> watched_job_;
  std::string name_;
  StateCheck check_;
  MakingCallback making_;
  size_t index_;
};

// The type identifier of a file name's extension ("public.mpeg-4", …, "public.data").
std::string type_identifier_of(const std::string& name);

// The drag's files for the drag source: the providers and their shared look.
larkspool::dragndrop::SharedFiles drag_files(
    std::vector<std::shared_ptr<const larkspool::dragndrop::FileProvider>> providers, StateCheck check);

}  // namespace larkspool::desktop
