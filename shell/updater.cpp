// The updater plugin's wiring: configuration, the state between operations, threads, events.
#include "shell/updater.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "core/cancel.h"
#include "core/error.h"
#include "core/files.h"
#include "core/install/minisign.h"
#include "core/install/update_install.h"
#include "core/install/update_manifest.h"
#include "core/semver.h"
#include "core/thread.h"
#include "shell/messages.h"

namespace larkspool::shell {
namespace fs = std::filesystem;

// What the operations share. The Updater and the running thread each hold a reference, so it lives
// until the later of the two lets go. Data goes one way: check fills found, download turns that
// into downloaded, and install uses it up.
struct Updater::State {
  explicit State(Setup s) : setup(std::move(s)) {}
  // Takes no lock, because the last owner is the one destroying it. A package downloaded but never
  // installed goes with its folder.
  ~State() {
    if (downloaded) remove_all_quietly(downloaded->folder);
  }

  struct Found {
    UpdateOffer offer;
    // The kind seen by the check is carried along, so download and install act on the kind the
    // offer was made for.
    PackageKind kind;
  };
  struct Downloaded {
    fs::path folder, file;
    PackageKind kind;
  };

  const Setup setup;
  // Guards the three fields below and is not held during network or install work, so start can
  // refuse a second operation at once.
  std::mutex mutex;
  bool busy = false;
  std::optional<Found> found;            // the last check's update
  std::optional<Downloaded> downloaded;  // its package, checked

  // A package that will not be installed goes at once.
  void drop_download() {
    // Takes the mutex itself, and std::mutex is not recursive: a caller that already holds it
    // would deadlock.
    std::lock_guard lock(mutex);
    if (downloaded) remove_all_quietly(downloaded->folder);
    downloaded.reset();
  }
};

namespace {

using State = Updater::State;

// A missing or non-string value becomes an empty string, which check reports as unconfigured when
// it is the endpoint.
std::string config_text(const Json& updater, std::string_view pointer) {
  const Json* v = json_at(updater, pointer);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

SemVer running_version(const State& s) { return parse_semver(s.setup.running_version); }

// A folder only this user can read, for one download.
fs::path make_private_folder() {
  // mkdtemp writes the chosen name over the X's in place, so it needs a mutable string, and
  // creates the folder with mode 0700.
  std::string t = (fs::temp_directory_path() / "larkspool-update-XXXXXX").string();
  if (!::mkdtemp(t.data())) throw os_error(errno).context("make a temporary folder");
  return t;
}

// Fetching and parsing come before any change of state, so a failed check leaves the earlier offer
// and package in place. A null answer means there is no newer version.
Json check(State& s) {
  const PackageKind kind = s.setup.package_kind();
  const std::optional<std::string> platform = update_platform(kind);
  if (!platform) throw Error(std::string(shell_texts::update_unsupported));
  if (s.setup.config.endpoint.empty()) throw Error(std::string(shell_texts::updater_unconfigured));
  const SemVer running = running_version(s);
  const std::string text =
      fetch_limited(*s.setup.client, s.setup.config.endpoint, kUpdateManifestLimit, new_cancel_flag(), *s.setup.clock);
  std::optional<UpdateOffer> offer = update_offer(parse_update_manifest(text), *platform, running);
  // Has to run before the lock below, since it takes the same mutex.
  s.drop_download();
  std::lock_guard lock(s.mutex);
  if (!offer) {
    s.found.reset();
    return nullptr;
  }
  s.found = State::Found{*offer, kind};
  auto or_null = [](const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); };
  return Json{{"currentVersion", s.setup.running_version},
              {"version", offer->version},
              {"date", or_null(offer->date)},
              {"body", or_null(offer->notes)}};
}

// Copies the offer under the lock and works from the copy. The key and version are parsed before
// the old package is dropped, so a bad key costs neither that package nor a transfer.
Json download(State& s) {
  std::optional<State::Found> found;
  {
    std::lock_guard lock(s.mutex);
    found = s.found;
  }
  if (!found) throw Error(std::string(shell_texts::no_update_found));
  const MinisignPublicKey key = read_minisign_public_key(s.setup.config.public_key);
  const SemVer running = running_version(s);
  s.drop_download();

  const fs::path folder = make_private_folder();
  // apt-get takes a file only by its .deb ending.
  const fs::path file =
      folder / (found->kind == PackageKind::Deb ? "larkspool-update.deb" : "larkspool-update.AppImage");
  try {
    UpdateProgress progress;
    // When the server gives no length, the event carries an empty data object in place of a
    // contentLength.
    progress.started = [&](std::optional<uint64_t> length) {
      s.setup.progress(
          Json{{"event", "Started"}, {"data", length ? Json{{"contentLength", *length}} : Json::object()}});
    };
    progress.chunk = [&](size_t n) {
      s.setup.progress(Json{{"event", "Progress"}, {"data", Json{{"chunkLength", n}}}});
    };
    progress.finished = [&] { s.setup.progress(Json{{"event", "Finished"}}); };
    download_update(*s.setup.client, found->offer.url, file, progress, new_cancel_flag(), *s.setup.clock);
    // Runs once the whole file is on disk, so a refusal can still follow a Finished event. Only a
    // package that passes is stored below, which is what lets install use it without checking
    // again.
    check_update_package(file, found->offer.signature, key, running);
  } catch (...) {
    // The folder is not in the state yet, so neither drop_download nor the destructor would remove
    // it after a failure.
    remove_all_quietly(folder);
    throw;
  }
  std::lock_guard lock(s.mutex);
  s.downloaded = State::Downloaded{folder, file, found->kind};
  return nullptr;
}

// A failure throws before the state is cleared, so the package stays and install can be tried
// again without another download.
Json install(State& s) {
  std::optional<State::Downloaded> d;
  {
    std::lock_guard lock(s.mutex);
    d = s.downloaded;
  }
  if (!d) throw Error(std::string(shell_texts::no_update_downloaded));
  if (d->kind == PackageKind::Deb) {
    install_deb(d->file, find_deb_tools());
  } else {
    // The AppImage runtime sets this to the path of the image file, which is the file to replace.
    const char* image = std::getenv("APPIMAGE");
    if (!image || !*image) throw Error(std::string(shell_texts::appimage_unknown));
    replace_appimage(image, d->file);
  }
  s.drop_download();
  std::lock_guard lock(s.mutex);
  // The offer is used up: another download needs a new check first.
  s.found.reset();
  return nullptr;
}

Json download_and_install(State& s) {
  // A failed download or check throws here, so install is not reached.
  download(s);
  return install(s);
}

}  // namespace

UpdaterConfig updater_config(const Context& context) {
  UpdaterConfig c;
  if (auto it = context.plugins.find("updater"); it != context.plugins.end()) {
    c.endpoint = config_text(*it, "/endpoints/0");
    c.public_key = config_text(*it, "/pubkey");
  }
#ifdef LARKSPOOL_TESTING
  // Tests point the updater at their own release server and key.
  if (const char* e = std::getenv("LARKSPOOL_TEST_UPDATER_ENDPOINT")) c.endpoint = e;
  // A variable that is set but empty still replaces the context's value, as only a null pointer
  // counts as unset.
  if (const char* k = std::getenv("LARKSPOOL_TEST_UPDATER_PUBKEY")) c.public_key = k;
#endif
  return c;
}

std::optional<std::string> update_platform(PackageKind kind) {
#if defined(__x86_64__)
  if (kind == PackageKind::Deb) return "linux-x86_64-deb";
  if (kind == PackageKind::AppImage) return "linux-x86_64-appimage";
#endif
  return std::nullopt;  // releases are made for x86-64 only
}

Updater::Updater(Setup setup) : s_(std::make_shared<State>(std::move(setup))) {}

// Returns false only for an unknown name, leaving the responder unanswered. In the other cases it
// returns true and the outcome, a busy refusal included, comes through the responder.
bool Updater::start(const std::string& op, std::shared_ptr<Responder> responder) {
  Json (*run)(State&) = op == "check"                  ? check
                        : op == "download"             ? download
                        : op == "download_and_install" ? download_and_install
                        : op == "install"              ? install
                                                       : nullptr;
  if (!run) return false;
  {
    std::lock_guard lock(s_->mutex);
    if (s_->busy) {
      responder->reject(std::string(shell_texts::update_busy));
      return true;
    }
    s_->busy = true;
  }
  try {
    // Captures the shared pointer and not the Updater, so the state outlives an Updater destroyed
    // in the middle of an operation.
    start_detached_thread("updater", [s = s_, run, responder] {
      Json answer;
      std::optional<std::string> failure;
      try {
        answer = run(*s);
      } catch (const std::exception& e) {
        // The failure is kept for after the lock; an exception leaving the thread's function would
        // end the process.
        failure = as_error(e).message();
      }
      {
        std::lock_guard lock(s->mutex);
        s->busy = false;  // before the answer, so the page's next step is not refused
      }
      if (failure) responder->reject(*failure);
      else responder->resolve(answer);
    });
  } catch (const std::exception& e) {
    // No thread exists to clear the flag, so it is cleared here; otherwise each later operation
    // would be refused as busy.
    std::lock_guard lock(s_->mutex);
    s_->busy = false;
    responder->reject(as_error(e).message());
  }
  return true;
}

}  // namespace larkspool::shell
