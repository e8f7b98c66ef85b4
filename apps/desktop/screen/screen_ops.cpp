// The screen's operations declared in screen.h; apart from it so that screen.h, which the
// presenter and the anchor include, includes neither.
#include "apps/desktop/screen/screen.h"

#include <algorithm>
#include <chrono>

#include "apps/desktop/screen/anchor.h"
#include "apps/desktop/screen/compose.h"
#include "apps/desktop/screen/messages.h"
#include "apps/desktop/screen/presenter.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace larkspool::desktop {

void PresenterDeleter::operator()(Presenter* p) const noexcept { destroy_presenter(p); }

void show_on_screen(const larkspool::shell::AppHandle& app, larkspool::PictureRef picture) {
  if (auto screen = app.state<Screen>()) show_on_screen(*screen, std::move(picture));
}

void show_on_screen(Screen& screen, larkspool::PictureRef picture) {
  auto slot = screen.slot.lock();
  if (!*slot) return;
  auto state = (*slot)->state->lock();
  state->picture = std::move(picture);
  present_screen(*state);
}

void set_screen(Screen& screen, std::optional<ScreenRect> rect, bool under, std::optional<ViewSize> view) {
  if (rect && !rect_in_range(*rect)) rect.reset();
  auto slot = screen.slot.lock();
  if (!*slot) return;
  const AttachedScreen& attached = **slot;
  bool restack = false;
  {
    auto state = attached.state->lock();
    if (state->under != under) {
      state->under = under;
      restack = true;
    }
  }
  if (restack) schedule_screen_update(attached);
  bool hide_late = false;
  {
    auto state = attached.state->lock();
    state->rect = rect;
    state->view = view;
    // On the GTK thread the picture is placed and drawn before the page hears back, so a
    // still the page shows meanwhile can go as soon as it does. A picture over the page
    // hidden for the page's still goes a moment later (see schedule_late_screen_hide).
    if (std::this_thread::get_id() == attached.gtk_thread) {
      hide_late = !rect && !under && state->presenter;
      if (!hide_late) return update_screen_now(attached, *state);
    }
  }
  if (hide_late) return schedule_late_screen_hide(attached);
  schedule_screen_update(attached);
}

void set_screen_overlay(Screen& screen, OverlayRef overlay) {
  auto slot = screen.slot.lock();
  if (!*slot) return;
  auto state = (*slot)->state->lock();
  state->overlay = std::move(overlay);
  present_screen(*state);
}

bool screen_attached(Screen& screen) { return screen.slot.lock()->has_value(); }

void close_screen(Screen& screen) {
  auto slot = screen.slot.lock();
  if (!*slot) return;
  auto state = (*slot)->state->lock();
  state->closed = true;
  state->presenter.reset();
}

void present_screen(ScreenState& state) {
  if (state.covered || !state.presenter) return;
  auto t0 = std::chrono::steady_clock::now();
  double scale = state.rect ? double(state.pixel_width) / std::max(state.rect->width, 1.0) : 1.0;
  try {
    draw_frame(*state.presenter, state.pixel_width, state.pixel_height, state.picture.get(), state.overlay.get(),
               scale);
    dispatch_presenter_events(*state.presenter);
  } catch (const std::exception& e) {
    // A GPU that fails is dropped; the next update makes a new one.
    larkspool::log_line(
        larkspool::fill_text(larkspool::screen_texts::screen_failed, {larkspool::as_error(e).message()}));
    state.presenter.reset();
  }
  state.presented += 1;
  state.drawing_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace larkspool::desktop
