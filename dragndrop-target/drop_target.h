#pragma once
// The drop target on the web view: it takes the drags the web view cannot (desktop portal
// transfers, direct save with its raw-data fallback, the KDE archive manager's extraction),
// follows each from its first motion to its drop or departure, tells the handler, and ends
// every drop in one delivery step. Drags that offer a plain file list ("text/uri-list") are
// left to the web view and the window shell. Main thread only.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/clock.h"
#include "dragndrop-target/drop_types.h"

namespace larkspool::dragndrop {

struct DropTargetOptions {
  std::shared_ptr<const Clock> clock = system_clock();
  int call_timeout_ms = 30'000;                           // the portal's and the archive manager's calls
  std::chrono::milliseconds watch_every{250};             // a drop folder's checks
  std::chrono::milliseconds quiet{1'000};                 // unchanged that long after a change
  std::chrono::milliseconds nothing_came{120'000};        // an empty folder gives up
  std::chrono::milliseconds unfinished{600'000};          // unchanged yet still open gives up
  std::chrono::milliseconds watch_limit{12 * 3'600'000};  // the longest watch
  uint64_t raw_data_limit = uint64_t(64) << 30;           // the most raw data taken
  std::chrono::milliseconds raw_stall{30'000};            // raw data that stops coming
};

// Hooks the drop target's handlers on the web view, ahead of the web view's own. It lives
// while they are connected and while any drop of it is pending; when it goes, fetches still
// copying stop.
void install_drop_target(GtkWidget* web_view, std::unique_ptr<DropHandler> handler, DropTargetOptions options = {});

}  // namespace larkspool::dragndrop
