/*
 * Turns the settings file into a codec and quality, and on request checks that the given ffmpeg
 * can make them.
 */
#include "apps/desktop/commands/clips/clip_encodings.h"

#include "core/error.h"
#include "core/media/encode.h"
#include "core/paths/layout.h"
#include "core/rows/settings_file.h"

namespace larkspool::desktop {

larkspool::ClipEncoding current_clip_encoding(const larkspool::LibraryFolders& folders) {
  larkspool::Settings s = larkspool::load_settings(larkspool::settings_file(folders));
  // The codec is settled first because the default quality depends on it. With no codec set, a Mov
  // format picks the default for Mov; a codec that is set wins over the format.
  larkspool::ClipCodec codec =
      s.clip_codec.value_or(larkspool::default_clip_codec(s.clip_format == larkspool::ClipFormat::Mov));
  return {codec, s.clip_quality.value_or(larkspool::default_clip_quality(codec))};
}

larkspool::ClipEncoding usable_clip_encoding(const larkspool::LibraryFolders& folders,
                                             const std::filesystem::path& ffmpeg, bool has_picture,
                                             const larkspool::Clock& clock) {
  larkspool::ClipEncoding e = current_clip_encoding(folders);
  // A returned refusal is thrown as the error, so a caller that gets an encoding back knows it
  // passed the check.
  if (auto refusal =
          larkspool::clip_format_refusal(larkspool::tools_folder(folders), ffmpeg, e.codec, has_picture, clock))
    throw larkspool::Error(*refusal);
  return e;
}

}  // namespace larkspool::desktop
