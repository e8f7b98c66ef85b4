/*
 * Turns one chosen path into a response: it checks the path with lstat, opens it, compares the
 * open file with what was checked, then works out the status, headers and byte span. The
 * descriptor moves into the response, so the bytes are read later, when the response is written.
 */
#include "apps/desktop/server/media_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "apps/desktop/server/byte_range.h"
#include "core/rows/vod_rows.h"
#include "core/text.h"

namespace larkspool {

namespace {

const std::string* first_header(const LoopbackRequest& req, std::string_view name) {
  for (const auto& [k, v] : req.headers)
    if (ascii_equal_nocase(k, name)) return &v;
  return nullptr;
}

}  // namespace

LoopbackResponse serve_media_file(const std::filesystem::path& file, const LoopbackRequest& req,
                                  const BeforeOpen& before_open) {
  struct stat checked {};
  if (::lstat(file.c_str(), &checked) != 0 || !S_ISREG(checked.st_mode)) return LoopbackResponse::empty(404);
  if (before_open) before_open(file);
  // Without O_NONBLOCK a fifo swapped in would hold the thread in open().
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return LoopbackResponse::empty(404);
  // From here body owns fd, so each early return below closes it.
  FileBody body(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || opened.st_dev != checked.st_dev || opened.st_ino != checked.st_ino)
    return LoopbackResponse::empty(404);
  const uint64_t size = uint64_t(opened.st_size);  // a growing file: its size of now

  // An empty file needs its own case, because size - 1 would wrap to the largest uint64_t.
  uint64_t start = 0, end = size == 0 ? 0 : size - 1;
  bool partial = false;
  if (const std::string* range = first_header(req, "range")) {
    auto r = parse_byte_range(*range, size);
    if (!r) {
      return LoopbackResponse::with_bytes(416, {{"Content-Range", "bytes */" + std::to_string(size)}}, {});
    }
    start = r->first;
    end = r->last;
    partial = true;
  }
  body.start_at(start);

  LoopbackResponse resp;
  resp.status = partial ? 206 : 200;
  auto type = media_type_of(file);
  resp.headers = {{"Content-Type", std::string(type.value_or("application/octet-stream"))},
                  {"Accept-Ranges", "bytes"},
                  {"Cache-Control", "no-store"}};
  if (partial) {
    resp.headers.emplace_back(
        "Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(size));
  }
  // Both ends count: a parsed range of 200 to 499 in a 1000-byte file gives 499 - 200 + 1 = 300
  // bytes and "bytes 200-499/1000". An empty file without a range would otherwise announce 1 byte.
  resp.length = size == 0 && !partial ? 0 : end - start + 1;
  resp.file.emplace(std::move(body));
  return resp;
}

}  // namespace larkspool
