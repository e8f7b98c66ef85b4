// Entries dragged out of the KDE archive manager: the drag names the archive manager's
// extraction service, which is asked to extract them into a drop folder.
#include "core/error.h"
#include "core/text.h"
#include "dragndrop-target/drop_folder.h"
#include "dragndrop-target/drop_target_internal.h"
#include "dragndrop-target/messages.h"
#include "dragndrop-target/selection.h"

namespace larkspool::dragndrop {
namespace texts = larkspool::dragndrop_texts;

namespace {

// Carries one drop through two selection requests and the D-Bus call. `service` is filled by the
// first answer and `folder` by the second, so both are empty until then.
struct ArkRequest : DropRequest {
  // Moves the drop out of `r`, which is spent afterwards; the context and time are copied.
  ArkRequest(std::unique_ptr<DropRequest> r, fs::path f)
      : DropRequest(std::move(r->drop), r->context, r->time), receive_folder(std::move(f)) {}
  fs::path receive_folder;
  std::string service;
  fs::path folder;  // the drop folder, once made
};

// Missing text becomes "", which is neither a valid object path nor a bus name, so the check in
// on_ark_path_received catches it.
std::string text_or_none(GtkSelectionData* data) { return selection_text(data).value_or(""); }

// Takes back the request released to the call, so it is freed on both paths. The drag is finished
// only here, once the extraction has succeeded or failed.
void on_ark_extract_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ArkRequest> request(static_cast<ArkRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    std::string why = error ? error->message : "";
    g_clear_error(&error);
    finish_drag(request->context, false, request->time);
    return deliver_dropped_paths(request->drop,
                                 failed_outcome(request->folder, fill_text(texts::not_extracted, {why})));
  }
  // The reply's content isn't read: its arrival means success, and the folder is then checked for
  // the files.
  g_variant_unref(reply);
  finish_drag(request->context, true, request->time);
  check_extracted_files(request->folder, request->drop);
}

void on_ark_path_received(std::unique_ptr<ArkRequest> request, GtkSelectionData* data) {
  const std::string path = text_or_none(data);
  // Names a call can't be made with count as none.
  if (!g_variant_is_object_path(path.c_str()) || !g_dbus_is_name(request->service.c_str()))
    return fail_drop(*request, FetchError::message(std::string(texts::where_to_ask)));
  // Made only after both names pass, so a bad name leaves no folder behind.
  try {
    request->folder = make_drop_folder(request->receive_folder);
  } catch (const Error& e) {
    const OsErrno* err = e.find<OsErrno>();
    return fail_drop(*request, FetchError::io(err ? err->value : 0, e.message()));
  }
  std::string why;
  GDBusConnection* bus = session_bus(why);
  if (!bus) {
    // The folder exists by now, so this failure hands it on with the outcome instead of using
    // fail_drop.
    finish_drag(request->context, false, request->time);
    return deliver_dropped_paths(request->drop, failed_outcome(request->folder, fill_text(texts::no_bus, {why})));
  }
  // A D-Bus string must be valid UTF-8, which a Linux path need not be.
  const std::string folder = utf8_lossy(request->folder.string());
  const int timeout = request->drop.state->options.call_timeout_ms;
  // Read before the call because release() empties `request`, and arguments are evaluated in no
  // fixed order.
  const std::string service = request->service;
  g_dbus_connection_call(bus, service.c_str(), path.c_str(), "org.kde.ark.DndExtract", "extractSelectedFilesTo",
                         g_variant_new("(s)", folder.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, timeout, nullptr,
                         on_ark_extract_reply, request.release());
  // The pending call keeps its own reference to the connection.
  g_object_unref(bus);
}

// Stores the service before asking for the path, as the request moves on to the next callback.
void on_ark_service_received(std::unique_ptr<ArkRequest> request, GtkSelectionData* data) {
  request->service = text_or_none(data);
  request_drop_data(std::move(request), ark_path_target, on_ark_path_received);
}

}  // namespace

void ark_extract_drop(std::unique_ptr<DropRequest> request, const fs::path& receive_folder) {
  request_drop_data(std::make_unique<ArkRequest>(std::move(request), receive_folder), ark_service_target,
                    on_ark_service_received);
}

}  // namespace larkspool::dragndrop
