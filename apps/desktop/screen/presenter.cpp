#include "apps/desktop/screen/presenter.h"

namespace larkspool_lib {

class Presenter {};

void draw_frame(Presenter&, uint32_t, uint32_t, const larkspool::DecodedPicture*, const ScreenOverlay*, double) {}

void destroy_presenter(Presenter* presenter) noexcept { delete presenter; }

}  // namespace larkspool_lib
