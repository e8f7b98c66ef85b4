#pragma once
// Files received from other programs, once they lie whole in the incoming folder: attached
// to the library as VODs, announced to the page with `received`, and their receive jobs
// taken off the job list.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/app_state.h"
#include "core/events.h"

namespace larkspool::desktop {

inline constexpr std::string_view received_event = "received";

// The name a dropped file is received under: "{safe stem}.{extension}" with the extension in
// lower case; none without an extension the library takes.
std::optional<std::string> received_name(std::string_view dropped);

// Sends `received`: {"kind": "open", "vod": id}, or {"kind": "failed", "name": name or null,
// "why": reason}.
void emit_received_open(const larkspool::EventSink& events, int64_t vod);
void emit_received_failed(const larkspool::EventSink& events, const std::optional<std::string>& name,
                          std::string_view why);

// Takes every entry with the job's id off the receive list and refreshes the job list.
void remove_receive_job(AppState& state, const ReceiveJob& job);

// Shared by all the receives of one drop: the first of its files that joins the library
// sets it and has its VOD opened.
using DropOpened = std::shared_ptr<std::atomic<bool>>;

// A received file at its final path.
struct ReceivedFile {
  std::shared_ptr<AppState> state;
  std::filesystem::path path;
  std::shared_ptr<ReceiveJob> job;
  DropOpened opened;
};

// Attaches the file as a VOD and runs what follows a new VOD; on failure prints why,
// removes the file (unless a VOD reads it after all) and tells the page. Either way the
// job leaves the list. Runs on a thread of its own.
void add_received_file(ReceivedFile file);

}  // namespace larkspool::desktop
