#pragma once
// The player's screen in the main window: the `Screen` record the shell manages beside the
// application state, the shared state behind the screen's mutex, and the picture sink's way
// in (`show_on_screen`). What it guarantees:
//   - Lock order: core/lock_order.h (the player's screen).
//   - Pictures and the overlay survive a dropped presenter: the next presenter draws them.
//   - Once `closed` is set no presenter is made again.
//   - GTK types stay out of this header; the GTK side is anchor.h and presenter.h.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "core/guarded.h"
#include "player/picture.h"
#include "shell/app.h"

namespace larkspool::desktop {

// A rectangle in page pixels (the web view's logical pixels).
struct ScreenRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// The page's viewport size [innerWidth, innerHeight].
struct ViewSize {
  double width = 0, height = 0;
  bool operator==(const ViewSize&) const = default;
};

// The page's overlay picture, premultiplied by alpha; shared and never changed once made.
struct ScreenOverlay {
  std::vector<uint8_t> pixels;  // width * height * 4, RGBA
  ScreenRect rect;              // page pixels from the picture area's top-left corner
  uint32_t width = 0, height = 0;
  uint64_t id = 0;  // distinct for every overlay made
};
using OverlayRef = std::shared_ptr<const ScreenOverlay>;

// Where the picture goes, in the toplevel window's logical pixels.
struct Placement {
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t scale = 1;
  bool operator==(const Placement&) const = default;
};

class Presenter;  // presenter.h
struct PresenterDeleter {
  void operator()(Presenter* p) const noexcept;
};
using PresenterPtr = std::unique_ptr<Presenter, PresenterDeleter>;

// The record behind the screen's mutex.
struct ScreenState {
  std::optional<ScreenRect> rect;  // none hides the picture
  std::optional<ViewSize> view;
  PresenterPtr presenter;
  std::optional<Placement> placement;  // the last one applied
  uint64_t presented = 0;              // draws asked for, also those that drew nothing
  double drawing_seconds = 0;          // their total time
  larkspool::PictureRef picture;
  OverlayRef overlay;
  uint32_t pixel_width = 1, pixel_height = 1;
  bool covered = false;  // Wayland: the picture covers the whole window, nothing is drawn
  bool under = false;    // Wayland: stacked under the web view
  bool closed = false;
  // The record itself, for the presenter's exposure watch on the GTK main loop.
  std::weak_ptr<larkspool::Guarded<ScreenState>> self;
};
using SharedScreenState = std::shared_ptr<larkspool::Guarded<ScreenState>>;

struct Anchor;  // the web view, held weakly (anchor.h)

// An attached screen: the GTK thread that attached it, the web view and the shared state.
struct AttachedScreen {
  std::thread::id gtk_thread;
  std::shared_ptr<Anchor> anchor;
  SharedScreenState state;
};

// Managed by the shell beside the application state; empty until `attach_screen` succeeds.
struct Screen {
  static constexpr std::string_view state_field = "screen";
  larkspool::Guarded<std::optional<AttachedScreen>> slot{larkspool::LockRank::screen_slot};
};

// Replaces the picture on show and draws it now. Any thread; takes `Screen`'s lock, then the
// state's. Without an attached screen the picture is only released.
void show_on_screen(const larkspool::shell::AppHandle& app, larkspool::PictureRef picture);
void show_on_screen(Screen& screen, larkspool::PictureRef picture);

// The page's request for the picture: the rectangle (none when out of range), the viewport
// and the stacking are stored and the presenter updated now (on the GTK thread; else queued on
// the GTK main context), with one more queued update when the stacking changed. Nothing when
// no screen is attached. GTK thread.
void set_screen(Screen& screen, std::optional<ScreenRect> rect, bool under, std::optional<ViewSize> view);

// Replaces the page's overlay (none clears it) and draws now. Without an attached screen the
// overlay is dropped.
void set_screen_overlay(Screen& screen, OverlayRef overlay);

// Whether a screen is attached.
bool screen_attached(Screen& screen);

// Sets `closed` and drops the presenter, under both locks: on the window's close request and
// as the quit's first step. Nothing when no screen is attached.
void close_screen(Screen& screen);

// Draws the picture and the overlay into the presenter, if there is one and the picture is
// not covered. The caller holds the state's lock.
void present_screen(ScreenState& state);

}  // namespace larkspool::desktop
