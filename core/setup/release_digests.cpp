/*
 * Turns the release table into a list of downloads, hashes a download while it streams in, and
 * splices finished digests into source text between two marker lines. The caller takes the list
 * from release_downloads, passes each entry to fetch_release_digest and gives the (address,
 * digest) pairs to with_recorded_digests. The three share no state and write nothing to disk; a
 * mismatch surfaces as an Error.
 */
#include "core/setup/release_digests.h"

#include <set>

#include "core/error.h"
#include "core/sha256.h"

namespace larkspool {

std::vector<ReleaseDownload> release_downloads(const ReleaseManifest& m) {
  std::vector<ReleaseDownload> out;
  std::set<std::string> seen;
  auto add = [&](const std::string& url, uint64_t size) {
    // The first entry with an address wins, along with its size; later ones are dropped and the
    // order of the rest is kept.
    if (!seen.insert(url).second) return;
    std::string name = url_without_query(url);
    // The query is cut off first, so a slash inside it can't be taken for the last one. Without
    // any slash rfind gives npos, and npos + 1 is 0, which keeps the whole text.
    name = name.substr(name.rfind('/') + 1);
    out.push_back({std::move(name), url, size});
  };
  add(m.ffmpeg.url, m.ffmpeg.size);
  add(m.deno.url, m.deno.size);
  for (const ModelRelease* model : {&m.cpu_model, &m.gpu_model})
    for (const ReleaseFile& f : model->files) add(model_file_url(m, *model, f), f.size);
  for (const AddonDownload& d : m.gpu_addon) add(d.url, d.size);
  return out;
}

std::string fetch_release_digest(const HttpClient& http, const ReleaseDownload& d, const CancelFlag& cancel,
                                 const std::function<void(uint64_t)>& progress) {
  const std::string differs = d.name + " is not the release table's " + std::to_string(d.size) + " bytes";
  DownloadReader body = open_download(http, d.url, cancel);
  // A wrong announced length fails before any of the body is read. A server may announce none, so
  // the loop below counts the bytes as well.
  if (auto announced = body.length(); announced && *announced != d.size)
    throw Error(differs + ": the server announces " + std::to_string(*announced));
  Sha256Stream digest;
  std::string buffer(1 << 16, '\0');
  uint64_t total = 0;
  for (size_t n; (n = body.read(buffer.data(), buffer.size())) > 0;) {
    total += n;
    // Checked before the chunk is hashed or reported, so progress never goes beyond d.size.
    if (total > d.size) throw Error(differs + ": it is larger");
    digest.add(std::string_view(buffer.data(), n));
    progress(total);
  }
  // Only a body that ended too early gets here with a different total.
  if (total != d.size) throw Error(differs + ": it has " + std::to_string(total));
  return to_hex(digest.finish());
}

std::string with_recorded_digests(std::string_view source,
                                  const std::vector<std::pair<std::string, std::string>>& digests) {
  const size_t begin = source.find(kDigestsBegin);
  const size_t end = source.find(kDigestsEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin ||
      source.find(kDigestsBegin, begin + 1) != std::string_view::npos ||
      source.find(kDigestsEnd, end + 1) != std::string_view::npos)
    throw Error("the source has no one pair of lines \"" + std::string(kDigestsBegin) + "\" and \"" +
                std::string(kDigestsEnd) + "\"");
  // For "x\n    // release digests begin" the newline is at 1 and the marker at 6, so line_start
  // is 2 and the indent is four spaces. The new lines take the same indent.
  const size_t line_start = source.rfind('\n', begin) + 1;  // npos + 1 is the start
  const std::string indent(source.substr(line_start, begin - line_start));
  const size_t after_begin = source.find('\n', begin) + 1;
  // Both marker lines stay in the text, so the result can be passed through here again.
  const size_t end_line = source.rfind('\n', end) + 1;
  std::string lines;
  for (const auto& [url, digest] : digests) {
    // A quote, backslash or newline would end or change the string literal that the address is
    // written into.
    if (url.find_first_of("\"\\\n") != std::string::npos ||
        digest.find_first_not_of("0123456789abcdef") != std::string::npos)
      throw Error("the address " + url + " or its digest cannot be written into the source as it is");
    lines += indent + "{\"" + url + "\", \"" + digest + "\"},\n";
  }
  return std::string(source.substr(0, after_begin)) + lines + std::string(source.substr(end_line));
}

}  // namespace larkspool
