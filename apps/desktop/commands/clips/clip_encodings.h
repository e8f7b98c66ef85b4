#pragma once
// The clip encoding the user wants now, read from the settings at every use (so a change in
// Settings applies to the next cut), and the check that an ffmpeg can make it.
#include <filesystem>

#include "core/clip_encoding.h"
#include "core/clock.h"
#include "core/library_folders.h"

namespace larkspool::desktop {

// The settings' codec and quality, each defaulted as the settings choose when absent.
// Never fails: an unreadable settings file reads as the defaults.
larkspool::ClipEncoding current_clip_encoding(const larkspool::LibraryFolders& folders);
// The current encoding, or the refusal naming whose ffmpeg cannot make it (thrown).
larkspool::ClipEncoding usable_clip_encoding(const larkspool::LibraryFolders& folders,
                                             const std::filesystem::path& ffmpeg, bool has_picture,
                                             const larkspool::Clock& clock);

}  // namespace larkspool::desktop
