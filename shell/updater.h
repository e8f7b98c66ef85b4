#pragma once
// The updater plugin: the page's "check", "download", "download_and_install" and "install".
// This file only wires the install steps of core/install (update_manifest.h,
// update_install.h) to the page: the configuration, the update found by the last check and
// the package downloaded for it, the threads and the progress events. What it guarantees:
//   - Every operation runs on a thread of its own and answers exactly once; one runs at a
//     time, and another asked for meanwhile is refused with update_busy.
//   - A download is checked (signature, signed version) before anything is installed, and a
//     refused or failed one leaves nothing behind: its private temp folder goes with it.
//   - Progress goes out as kUpdateProgressEvent: {event: "Started", data: {contentLength}}
//     (no contentLength when the size is unknown), {event: "Progress", data: {chunkLength}}
//     per piece, {event: "Finished"} once the whole file is in.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/json.h"
#include "core/net/http.h"
#include "shell/app.h"

namespace larkspool::shell {

inline constexpr std::string_view kUpdateProgressEvent = "larkspool://update-progress";

struct UpdaterConfig {
  std::string endpoint;    // the manifest's address
  std::string public_key;  // the minisign public key, as the configuration holds it
};

// The context's "updater" configuration: its first endpoint and its pubkey. A test build
// takes LARKSPOOL_TEST_UPDATER_ENDPOINT and LARKSPOOL_TEST_UPDATER_PUBKEY over them.
UpdaterConfig updater_config(const Context& context);

// The manifest's platform name for an installation of this kind; none for kinds that cannot
// update themselves here.
std::optional<std::string> update_platform(PackageKind kind);

class Updater {
public:
  struct Setup {
    UpdaterConfig config;
    std::string running_version;
    std::function<PackageKind()> package_kind;
    const HttpClient* client = nullptr;
    std::shared_ptr<const Clock> clock;
    std::function<void(const Json& payload)> progress;  // the event's payloads
  };
  explicit Updater(Setup setup);

  // Starts `op` and answers `responder` when it ends; false when `op` is no operation of it.
  bool start(const std::string& op, std::shared_ptr<Responder> responder);

  struct State;

private:
  std::shared_ptr<State> s_;
};

}  // namespace larkspool::shell
