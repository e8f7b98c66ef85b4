#pragma once
// Answering with one file the media server has chosen: the path is checked without
// following a link, opened, and checked again on the open file, so a file swapped in
// between is never served.
#include <filesystem>
#include <functional>

#include "apps/desktop/server/loopback.h"

namespace larkspool {

// Tests only: called between the check of a file and its opening.
using BeforeOpen = std::function<void(const std::filesystem::path&)>;

// 404 for anything but a regular file (a link included), an unopenable or swapped file;
// 416 for a Range that does not fit; else 200 or 206 with the file's bytes of that moment.
LoopbackResponse serve_media_file(const std::filesystem::path& file, const LoopbackRequest& req,
                                  const BeforeOpen& before_open);

}  // namespace larkspool
