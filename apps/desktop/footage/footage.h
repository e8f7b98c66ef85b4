#pragma once
// Footage: the picture and sound of a remote VOD, downloaded in sections when something needs
// them (the player, clip cutting, frames, storyboards, the video lane) and kept in the
// library's "footage" folder as "{vod}-{start ms}-{end ms}.mkv". What this folder guarantees:
// - one footage download runs at a time across all callers; a waiting caller's cancel flag
//   ends its wait within 100 ms, and a wait that ends so sends nothing;
// - while a section downloads, the part of its growing file that every track has reached is
//   offered to plans and to the media server, one second short of the newest data;
// - a section's work files go at the end of each download, whatever its outcome;
// - a name from outside (the media server's address) reaches a file only when it is exactly
//   three decimal integers joined by hyphens, and only that section's files;
// - the stored link passes link safety again before yt-dlp runs on it;
// - the sweep deletes a section an hour after its last use (its access time), never one that
//   a piece of a listed edit needs, never a ".part" file, a folder or a link.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/app_state.h"
#include "apps/desktop/command.h"
#include "core/cancel.h"
#include "core/db/library.h"

namespace larkspool::desktop {

inline constexpr std::string_view footage_tidy_thread_name = "footage-tidy";
inline constexpr std::string_view footage_watch_thread_name = "footage-watch";
inline constexpr std::chrono::seconds footage_tidy_interval{600};

// One entry of a plan: VOD seconds [start, end) read from `path`, whose time 0 lies at the
// VOD second `offset`. `name` is the footage name when the file is footage.
struct FootageSection {
  double start = 0, end = 0;
  std::string path;
  std::optional<std::string> name;
  double offset = 0;
};
struct FootageSource {
  std::string path;
  std::optional<std::string> name;
  double offset = 0;
};

// Names and addresses.
// The section's name: "{vod}-{start ms}-{end ms}".
std::string footage_name(int64_t vod, double start, double end);
// Whether `name` is exactly three decimal integers joined by hyphens, each as footage_name
// writes it (an optional "-", no leading zeros, within 64 bits).
bool is_footage_name(std::string_view name);
// Whether a work-folder entry belongs to the section `name`: "footage-{name}." and more.
bool is_section_work_entry(std::string_view entry, std::string_view name);
// The media server's address of a footage name.
std::string footage_address(const AppState& state, std::string_view name);
// The file behind a footage name, for the media server: the growing download, a finished
// one not moved yet, the file being moved in, the kept one; none for any other name.
std::optional<std::filesystem::path> resolve_footage_name(AppState& state, std::string_view name);

// Plans. The caller holds the library's lock (`lib` is its connection).
// One file covering [from, to], touched when it is footage.
std::optional<FootageSource> find_footage(AppState& state, const larkspool::Library& lib, int64_t vod, double from,
                                          double to);
// The files that together cover [from, to] in time order, gaps left where nothing does.
std::vector<FootageSection> plan_footage(AppState& state, const larkspool::Library& lib, int64_t vod, double from,
                                         double to);

// Makes sure a section covering [from, to] is in the footage folder, downloading one when
// needed; blocks until done. `format` replaces the built-in selector; `progress` gets the
// download's fraction. Throws Error (Canceled when cancelled).
void download_footage(AppState& state, int64_t vod, const std::optional<std::string>& format,
                      const larkspool::CancelFlag& cancel, const std::function<void(double)>& progress, double from,
                      double to);

// The download's watcher (one pass of it is what tests drive).
struct WatchedSection {
  std::filesystem::path work;
  std::string prefix;  // "footage-" + name
  double start = 0, end = 0;
  int64_t vod_id = 0;
};
// What the watcher sent last.
struct WatchState {
  bool sent = false;
  std::optional<double> usable;
  double progress = 0;
};
// Reads the growing file once, publishes what it reached and sends `footage-progress` when
// something changed.
void watch_footage_pass(AppState& state, const WatchedSection& section, double progress, WatchState& last);
// The usable second of a section whose growing file reached the VOD second `reached`.
double usable_second(double reached, double section_end);
// Lets the open player take up new footage of the VOD: when it shows the VOD on its
// footage, its timeline is planned again (nothing otherwise).
void refresh_player_footage(AppState& state, int64_t vod);
// When the VOD's video is downloaded and the player shows the VOD on its footage, the player
// plays the file instead, for the length its probe finds. Probes with no lock held; a
// failure leaves the player on its footage.
void offer_downloaded_video(AppState& state, int64_t vod);

// Requests and the "footage" thread.
void request_footage(AppState& state, const std::vector<FootageRequest>& requests);
// Drops the VOD's waiting requests and cancels its running download; does not wait. A
// VOD's removal calls it; its footage files go with its other files once the removal is
// committed (the erase lane), and a download that ends after the removal keeps nothing.
void forget_vod_footage(AppState& state, int64_t vod);
// The body of the "footage" lane (jobs/lane_table.h), which starts "footage-tidy"; never
// returns.
[[noreturn]] void run_footage_lane(AppState& state);

// Tidying. `now`: every section no piece needs goes, whatever its age.
void sweep_footage(AppState& state, bool now);
[[noreturn]] void footage_tidy_loop(AppState& state);

// Commands.
// The bytes of the footage folder's regular files (not followed, not entered); 0 unreadable.
uint64_t cmd_footage_bytes(AppState& state);
// Sweeps now: every section no piece of a listed edit needs goes.
void cmd_clear_footage(AppState& state);
// One JPEG of the VOD at `at` from whatever file shows it, at most 960 wide; empty when none.
Bytes cmd_vod_frame(AppState& state, int64_t vod_id, double at, uint64_t width);

}  // namespace larkspool::desktop
