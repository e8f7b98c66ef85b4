/*
 * Replaces the installed yt-dlp with the signed build when the two differ. update_ytdlp gets the
 * signed digest, compares it with the installed file, downloads on a mismatch, and then asks both
 * programs for their versions before the swap. The version helpers turn anything unreadable into
 * an empty optional, and the caller decides what that means for each side.
 */
#include "core/setup/ytdlp_update.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/install/install.h"
#include "core/process/spawn.h"
#include "core/setup/download.h"
#include "core/setup/messages.h"
#include "core/setup/progress.h"
#include "core/setup/tools.h"
#include "core/sha256.h"
#include "core/text.h"

namespace larkspool {

namespace fs = std::filesystem;
namespace texts = setup_texts;

namespace {

std::string version_of(const fs::path& program, const Clock& clock) {
  return with_context(std::string(texts::run_ytdlp_version), [&] {
    Command c = tool_command(program);
    c.args = {"--version"};
    CapturedRun run = run_captured(std::move(c), {}, clock);
    return std::string(trim_ascii_space(utf8_lossy(run.out)));
  });
}

// "2025.06.30" gives 2025, 6, 30. An empty part, as in "2025." or an empty string, a letter, or a
// number too large for 64 bits gives none.
std::optional<std::vector<uint64_t>> version_numbers(std::string_view v) {
  std::vector<uint64_t> out;
  while (true) {
    size_t dot = v.find('.');
    std::string_view part = v.substr(0, dot);
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // from_chars stops at the first character that is no digit, so the end check is what refuses a
    // part such as "30b".
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    out.push_back(n);
    if (dot == std::string_view::npos) return out;
    v.remove_prefix(dot + 1);
  }
}

// The installed build's version when it runs and prints one made of numbers.
std::optional<std::string> readable_version(const fs::path& program, const Clock& clock) {
  if (!regular_file_exists(program)) return std::nullopt;
  std::string v;
  // A program that cannot be run counts as one without a version, not as a failure of the update.
  try {
    v = version_of(program, clock);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!version_numbers(v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<bool> version_is_newer(std::string_view candidate, std::string_view installed) {
  auto a = version_numbers(candidate), b = version_numbers(installed);
  if (!a || !b) return std::nullopt;
  // The shorter list is padded with zeros: 2025.7 against 2025.7.1 compares 2025, 7, 0 with 2025,
  // 7, 1. Equal versions give false.
  a->resize(std::max(a->size(), b->size()));
  b->resize(a->size());
  return *a > *b;
}

std::string update_ytdlp(const SetupEnv& env, const fs::path& bin, EventSink events) {
  make_folder(bin);
  ProgressEmitter progress(std::move(events), "yt-dlp-progress", nullptr, env.clock);
  auto send = [&](std::string_view step, uint64_t n) {
    progress.report({std::string(step), n, std::nullopt, n, std::nullopt, 1, 1});
  };
  send(texts::checking_signature, 0);
  // Nothing sets this flag, so an update runs until it finishes or fails.
  CancelFlag never = new_cancel_flag();
  std::string digest = signed_ytdlp_digest(env, never);
  fs::path tool = bin / "yt-dlp";
  if (sha256_file(tool) == digest) return fill_text(texts::ytdlp_current, {version_of(tool, *env.clock)});

  fs::path fresh = with_extension(tool, "new");
  download_verified(env,
                    {env.manifest.ytdlp_folder + "/" + env.manifest.ytdlp_asset, with_extension(fresh, "part"), fresh,
                     digest, std::nullopt},
                    never, [&](uint64_t n) { send(texts::downloading_ytdlp, n); });
  // A signed list stays valid for ever: an older one replayed must not roll yt-dlp back. An
  // installed yt-dlp that tells no version (broken, the usual reason to update) holds nothing.
  if (std::optional<std::string> installed = readable_version(tool, *env.clock)) {
    ::chmod(fresh.c_str(), 0755);
    // The fresh build must be executable to tell its version. Comparing with true also refuses an
    // equal version and one that cannot be read; if the build does not run at all, version_of
    // throws and the installed file stays.
    if (version_is_newer(version_of(fresh, *env.clock), *installed) != true) {
      remove_all_quietly(fresh);
      throw Error(std::string(texts::ytdlp_not_newer));
    }
  }
  send(texts::ytdlp_verified, 0);
  install_file(fresh, tool);
  return fill_text(texts::ytdlp_updated, {version_of(tool, *env.clock)});
}

}  // namespace larkspool
