/*
 * Offers one D-Bus object per drag and copies the drag's files into the folder a caller names. A
 * call goes from on_method through a bus query for the caller's process to on_peer_pid, and if
 * that process matches, accept replies and start_copy runs extract_to_folder on its own thread.
 * Shared, guarded by its mutex, joins the handler, the copy and the drag's end: a copy that ends
 * first leaves its result there, while a drag that ends first leaves a completion for the copy to
 * run. allow_peer has to come before the caller's process is checked, or the call is refused.
 */
#include "dragndrop-source/ark_extract.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "core/file_copy.h"
#include "core/text.h"
#include "core/thread.h"
#include "dragndrop-source/messages.h"

namespace larkspool::dragndrop {
namespace fs = std::filesystem;
namespace texts = dragndrop_texts;

namespace {

// The interface name must equal ark_interface, which register_ark_extract looks up in the parsed
// XML; if they differ, no service is made.
constexpr const char* introspection =
    "<node><interface name=\"org.kde.ark.DndExtract\"><method name=\"extractSelectedFilesTo\">"
    "<arg type=\"s\" name=\"path\" direction=\"in\"/></method></interface></node>";

// Services share the session bus connection, so each needs a path of its own to register.
std::atomic<uint32_t> object_counter{0};

std::string os_text(int err) { return std::generic_category().message(err); }

// A new temporary beside the final name, never opened through a link or over another file:
// ".{name}.part", or ".{name}-{k}.part" while those are taken.
int create_temporary(const fs::path& folder, const std::string& name, fs::path& temporary) {
  for (uint64_t k = 1;; ++k) {
    temporary = folder / ("." + name + (k == 1 ? "" : "-" + std::to_string(k)) + ".part");
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a taken name leads to another try. Any other error returns -1 with errno left for
    // put_in to read.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// Puts `temporary` under the first free name of the numbered series, never over anything.
int move_to_free_name(const fs::path& folder, const std::string& name, const fs::path& temporary) {
  // Only the last dot splits the name, so a taken "a.tar.gz" is followed by "a.tar (2).gz".
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (uint64_t n = 1;; ++n) {
    fs::path target = folder / (n == 1                     ? name
                                : dot == std::string::npos ? fill_text("{} ({})", {stem, std::to_string(n)})
                                                           : fill_text("{} ({}).{}", {stem, std::to_string(n), ext}));
    struct stat st;
    // lstat doesn't follow links, so even a dangling link counts as taken. This only skips names
    // early; the no-replace rename is what decides when another program takes the name in between.
    if (::lstat(target.c_str(), &st) == 0) continue;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) continue;
    // EINVAL and ENOSYS mean the flag isn't supported here, so the link below is tried; other
    // errors, such as a full disk, end the search.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: a link never replaces either.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return 0;
    }
    if (errno == EEXIST) continue;
    return errno;
  }
}

// Removes the temporary this copy made, and nothing that took its name meanwhile.
void remove_own(const fs::path& temporary, int fd) {
  // The descriptor must still be open: it pins the inode, so its number can't be reused by another
  // file while device and inode are compared.
  struct stat mine, there;
  if (::fstat(fd, &mine) == 0 && ::lstat(temporary.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
      mine.st_ino == there.st_ino)
    ::unlink(temporary.c_str());
}

// The contents go to the temporary first and get their final name only once complete, so a
// half-written file never appears under it. Returns none on success, else the message for the
// user.
std::optional<std::string> put_in(const fs::path& folder, const fs::path& file) {
  std::string name = file.has_filename() ? utf8_lossy(file.filename().native()) : "clip";
  if (name == "." || name == "..") name = "clip";
  auto failed = [&](int err) {
    return fill_text(texts::not_put_in_folder, {utf8_lossy(folder.native()), os_text(err)});
  };
  // The source is opened before anything is created, so a missing one leaves no temporary behind.
  int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed(errno);
  fs::path temporary;
  int out = create_temporary(folder, name, temporary);
  if (out < 0) {
    // Saved because close may change errno.
    int err = errno;
    ::close(in);
    return failed(err);
  }
  int err = copy_contents(in, out);
  ::close(in);
  if (err != 0) {
    remove_own(temporary, out);
    ::close(out);
    return failed(err);
  }
  // Some file systems report a failed write only at close, so it's checked before the rename. If
  // close fails, the rename is skipped and err is still 0, which is how the next line knows to
  // take errno.
  if (::close(out) != 0 || (err = move_to_free_name(folder, name, temporary)) != 0) {
    if (err == 0) err = errno;
    ::unlink(temporary.c_str());
    return failed(err);
  }
  return std::nullopt;
}

}  // namespace

// Goes through the files in order and blocks while one is pending, so it belongs off the main
// thread. The first failure stops it; files already copied stay in the folder.
ExtractResult extract_to_folder(const fs::path& folder, const DragFiles& files) {
  const size_t count = files.providers().size();
  for (size_t i = 0; i < count; ++i) {
    for (;;) {
      // Asked anew on each round. DragFiles::statuses gives one entry per provider, which keeps
      // index i valid.
      std::vector<FileStatus> statuses = files.statuses();
      const FileStatus& s = statuses[i];
      if (std::holds_alternative<Pending>(s)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (auto* f = std::get_if<Failed>(&s)) return {f->message};
      if (auto failure = put_in(folder, std::get<Ready>(s).path)) return {failure};
      break;
    }
  }
  return {};
}

// The registration, the waiting question and the copy thread each hold this by shared_ptr, so it
// can outlive the service. requested without result means the copy is still running.
struct ArkService::Shared {
  SharedFiles files;
  std::mutex mutex;
  bool requested = false;
  std::optional<ExtractResult> result;
  std::function<void(const ExtractResult&)> completion;
  std::optional<uint32_t> allowed_peer;  // under `mutex`
};

namespace {

void start_copy(const std::shared_ptr<ArkService::Shared>& shared, fs::path folder) {
  auto run = [shared, folder = std::move(folder)] {
    ExtractResult result = extract_to_folder(folder, *shared->files);
    std::function<void(const ExtractResult&)> then;
    {
      std::lock_guard held(shared->mutex);
      // The result goes either to the completion or into result. The completion holds the service,
      // which holds this state, so taking it out also breaks that circle of ownership.
      if (shared->completion) then = std::move(shared->completion);
      else shared->result = result;
    }
    // Called on the copy's thread and outside the lock, since it runs code that may take locks of
    // its own.
    if (then) then(result);
  };
  try {
    start_detached_thread("ark-extract", run);
  } catch (const std::system_error&) {
    std::lock_guard held(shared->mutex);
    // With no thread to run the copy, the failure is stored as its result, so finish_with reports
    // it like any other.
    shared->result = ExtractResult{os_text(EAGAIN)};
  }
}

// The accepted call: answered before anything is copied; only the first one copies.
void accept(const std::shared_ptr<ArkService::Shared>& shared, GDBusMethodInvocation* invocation,
            const std::string& folder) {
  bool again;
  {
    // Reading and setting the flag under one lock lets just one of several calls start the copy;
    // later ones still get a normal reply.
    std::lock_guard held(shared->mutex);
    again = shared->requested;
    shared->requested = true;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (again) return;
  // The copy thread only polls the statuses, so making() is called here for providers still
  // pending.
  shared->files->making_for_pending(shared->files->statuses());
  start_copy(shared, folder);
}

// Carries the call across the asynchronous bus query. on_peer_pid takes ownership and drops the
// extra reference on invocation.
struct PeerQuestion {
  std::shared_ptr<ArkService::Shared> shared;
  GDBusMethodInvocation* invocation;
  std::string folder;
};

void on_peer_pid(GObject* source, GAsyncResult* res, gpointer data) {
  std::unique_ptr<PeerQuestion> q(static_cast<PeerQuestion*>(data));
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
  std::optional<uint32_t> pid;
  if (reply) {
    guint32 v = 0;
    g_variant_get(reply, "(u)", &v);
    pid = v;
    g_variant_unref(reply);
  }
  bool allowed;
  {
    std::lock_guard held(q->shared->mutex);
    // The test of pid matters: two empty optionals compare equal, so without it an unidentified
    // caller would pass before allow_peer had been called.
    allowed = pid && q->shared->allowed_peer == pid;
  }
  if (allowed) accept(q->shared, q->invocation, q->folder);
  else
    g_dbus_method_invocation_return_dbus_error(q->invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                               std::string(texts::not_the_drop_target).c_str());
  g_object_unref(q->invocation);
}

void on_method(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar*,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& shared = *static_cast<std::shared_ptr<ArkService::Shared>*>(data);
  std::string folder;
  if (g_variant_n_children(parameters) > 0) {
    GVariant* first = g_variant_get_child_value(parameters, 0);
    if (g_variant_is_of_type(first, G_VARIANT_TYPE_STRING)) folder = g_variant_get_string(first, nullptr);
    g_variant_unref(first);
  }
  // Who is calling: the bus tells the caller's process, which must be the drop's.
  auto* q = new PeerQuestion{shared, G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)), std::move(folder)};
  // Asynchronous, so the main loop isn't blocked. on_peer_pid runs on success and on error alike,
  // and it alone frees q.
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", sender ? sender : ""),
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_peer_pid, q);
}

const GDBusInterfaceVTable vtable = {on_method, nullptr, nullptr, {}};

}  // namespace

std::shared_ptr<ArkService> register_ark_extract(SharedFiles files) {
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!connection) return nullptr;
  const gchar* unique = g_dbus_connection_get_unique_name(connection);
  if (!unique) {
    g_object_unref(connection);
    return nullptr;
  }
  std::shared_ptr<ArkService> service(new ArkService());
  // From here the destructor releases the connection, so the early returns below need no unref for
  // it.
  service->connection_ = connection;
  service->unique_name_ = unique;
  service->object_path_ = "/DndExtract/" + std::to_string(++object_counter);
  service->shared_ = std::make_shared<ArkService::Shared>();
  service->shared_->files = std::move(files);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  if (!node) return nullptr;
  GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(node, std::string(ark_interface).c_str());
  if (!iface) {
    g_dbus_node_info_unref(node);
    return nullptr;
  }
  // The registration gets its own shared_ptr, deleted when the object is unregistered, so the
  // handler doesn't depend on the service being alive.
  auto* data = new std::shared_ptr<ArkService::Shared>(service->shared_);
  guint id = g_dbus_connection_register_object(
      connection, service->object_path_.c_str(), iface, &vtable, data,
      [](gpointer d) { delete static_cast<std::shared_ptr<ArkService::Shared>*>(d); }, nullptr);
  g_dbus_node_info_unref(node);
  if (id == 0) return nullptr;  // GIO decides what becomes of `data` then; the path is new, so this is not met
  service->registration_ = id;
  return service;
}

ArkService::~ArkService() {
  unregister();
  if (connection_) g_object_unref(connection_);
}

void ArkService::allow_peer(uint32_t pid) {
  std::lock_guard held(shared_->mutex);
  shared_->allowed_peer = pid;
}

void ArkService::unregister() {
  guint id;
  {
    std::lock_guard held(registration_mutex_);
    // Taking the id and zeroing it under the lock means one caller at most unregisters it; the
    // rest see 0. GIO is called after the lock is dropped.
    id = registration_;
    registration_ = 0;
  }
  if (id != 0) g_dbus_connection_unregister_object(connection_, id);
}

// Checks the request and stores the completion under the lock the copy uses to publish its result,
// so a copy ending at that moment can't be missed.
bool ArkService::finish_with(const EventCallback& events) {
  std::optional<ExtractResult> done;
  {
    std::lock_guard held(shared_->mutex);
    if (shared_->requested && !shared_->result) {
      // The copy is still running: it reports when it ends. The action keeps the service.
      std::shared_ptr<ArkService> self = shared_from_this();
      shared_->completion = [self, events](const ExtractResult& r) {
        self->unregister();
        report_ark_outcome(events, r);
      };
      return true;
    }
    if (shared_->requested) done = shared_->result;
  }
  unregister();
  if (!done) return false;
  report_ark_outcome(events, *done);
  return true;
}

// Like finish_with, but without reporting: a running copy is left to finish, and its completion
// keeps the service until then.
void ArkService::release() {
  {
    std::lock_guard held(shared_->mutex);
    if (shared_->requested && !shared_->result) {
      std::shared_ptr<ArkService> self = shared_from_this();
      shared_->completion = [self](const ExtractResult&) { self->unregister(); };
      return;
    }
  }
  unregister();
}

// No receiver class is passed, so send_outcome looks up no name. On failure only delivered and
// failure differ.
void report_ark_outcome(const EventCallback& events, const ExtractResult& result) {
  Outcome o;
  o.ending = Ending::Elsewhere;
  o.delivered = !result.failure;
  o.copied = true;
  if (result.failure) o.failure = Failure{Failure::Kind::Failed, *result.failure};
  o.made = true;
  send_outcome(events, std::move(o), std::nullopt);
}

}  // namespace larkspool::dragndrop
