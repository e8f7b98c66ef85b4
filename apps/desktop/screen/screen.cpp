/*
 * Stores each new picture in the attached screen's shared state and draws it at once on the
 * calling thread; closing takes the same two locks, so the presenter can't go away in mid-draw.
 */
#include "apps/desktop/screen/screen.h"

#include <chrono>

#include "apps/desktop/screen/presenter.h"

namespace larkspool_lib {

void PresenterDeleter::operator()(Presenter* p) const noexcept { destroy_presenter(p); }

void show_on_screen(const larkspool::shell::AppHandle& app, larkspool::PictureRef picture) {
  if (auto screen = app.state<Screen>()) show_on_screen(*screen, std::move(picture));
}

void show_on_screen(Screen& screen, larkspool::PictureRef picture) {
  auto slot = screen.slot.lock();
  if (!*slot) return;
  auto state = (*slot)->state->lock();
  // Kept even when the draw below is skipped, so a later one can use it.
  state->picture = std::move(picture);
  present_screen(*state);
}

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
  // A surface 600 pixels wide over a rectangle 300 wide gives 2; the floor of 1.0 avoids dividing
  // by a zero width.
  double scale = state.rect ? double(state.pixel_width) / std::max(state.rect->width, 1.0) : 1.0;
  draw_frame(*state.presenter, state.pixel_width, state.pixel_height, state.picture.get(),
             state.overlay.get(), scale);
  state.presented += 1;
  state.drawing_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace larkspool_lib
