#pragma once
// One file handed over by another program, on its way into the library: a receive job in the
// job list, a ".part" file in the incoming folder written through a 1 MiB buffer, and the
// sink the drop's fetch copies into. At the end the file is synchronised, moved to a free
// name without overwriting anything and attached as a VOD, or removed with a word to the
// user (nothing when the user cancelled it). Either way the receive leaves the job list.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "apps/desktop/app_state.h"
#include "apps/desktop/receive/received.h"
#include "dragndrop-target/drop_types.h"

namespace larkspool::desktop {

inline constexpr size_t receive_buffer_bytes = 1 << 20;
inline constexpr std::chrono::milliseconds receive_refresh_every{250};

// The first path in `folder` among `name` and "{stem} ({n}).{ext}" from n = 2 that neither
// exists nor has its ".part" file there. Call it under the receive list's lock.
std::filesystem::path unique_received_name(const std::filesystem::path& folder, const std::string& name);

class ReceiveSink final : public larkspool::dragndrop::DataSink {
public:
  ReceiveSink(std::shared_ptr<AppState> state, std::filesystem::path final_path, int fd,
              std::shared_ptr<ReceiveJob> job, DropOpened opened);
  ~ReceiveSink() override;  // released without finish: the ".part" file and the job go
  std::optional<larkspool::dragndrop::FetchError> write(std::string_view block) override;
  void finish(larkspool::dragndrop::FetchOutcome outcome) override;

  const std::filesystem::path& final_path() const { return final_path_; }

private:
  // The buffered bytes to the file; the errno, or 0.
  int flush();
  // Flushes (unless told not to), closes; the errno of what failed, or 0.
  int close_file(bool flush_first);

  std::shared_ptr<AppState> state_;
  std::filesystem::path final_path_;
  int fd_ = -1;  // the ".part" file, until finish takes it
  std::string buffer_;
  larkspool::Clock::Mono refreshed_;
  std::shared_ptr<ReceiveJob> job_;
  DropOpened opened_;
};

// Starts receiving one offer for the drop: the job listed and its ".part" file made under
// the receive list's lock. None after it has told the user why not.
std::optional<larkspool::dragndrop::Receipt> start_receive(const std::shared_ptr<AppState>& state,
                                                           const larkspool::dragndrop::Offer& offer, DropOpened opened);

}  // namespace larkspool::desktop
