/*
 * Finds the document whose undo history and bar a clip's change concerns, and turns a missing clip
 * into an error the page can show.
 */
#include "apps/desktop/commands/clips/clip_change.h"

#include <exception>
#include <string>

#include "core/clips/messages.h"
#include "core/clips/read.h"
#include "core/error.h"

namespace larkspool::desktop {

larkspool::Doc doc_of_clip(const larkspool::Clip& clip) {
  using K = larkspool::ClipBar::Kind;
  switch (clip.bar.kind) {
    case K::Vod:
      return {larkspool::Doc::Kind::vod, clip.bar.id};
    case K::Edit:
      return {larkspool::Doc::Kind::edit, clip.bar.id};
    case K::None:
      break;
  }
  // A clip on no bar leaves the switch and lands here, so there is always a document to record a
  // change under.
  return {larkspool::Doc::Kind::vod, clip.vod_id};
}

larkspool::Clip clip_or_gone(const larkspool::Library& lib, int64_t id) {
  auto clip = larkspool::get_clip(lib, id);
  if (!clip) throw larkspool::Error(std::string(larkspool::clips_texts::clip_gone));
  return std::move(*clip);
}

}  // namespace larkspool::desktop
