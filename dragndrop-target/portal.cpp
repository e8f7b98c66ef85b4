// Files from sandboxed programs: the drag carries a transfer key, which the desktop portal
// trades for paths this program may open.
#include "core/text.h"
#include "dragndrop-target/drop_target_internal.h"
#include "dragndrop-target/messages.h"
#include "dragndrop-target/selection.h"

namespace larkspool::dragndrop {
namespace texts = larkspool::dragndrop_texts;

namespace {

// Takes back the request that portal_retrieve_files released into the call, so it is freed on
// return whichever branch runs. Both branches fill one outcome, which closes the drag and is then
// delivered.
void on_retrieve_files_reply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DropRequest> request(static_cast<DropRequest*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  DropOutcome out;
  if (!reply) {
    out.failure = FetchError::message(fill_text(texts::portal_failed, {error ? error->message : ""}));
    g_clear_error(&error);
  } else {
    // The reply is a tuple holding one array of strings. The child comes with a reference of its
    // own, hence the separate unref for list and reply.
    GVariant* list = g_variant_is_container(reply) && g_variant_n_children(reply) > 0
                         ? g_variant_get_child_value(reply, 0)
                         : nullptr;
    if (!list || !g_variant_is_container(list)) {
      out.failure = FetchError::message(std::string(texts::portal_answer));
    } else {
      // The first item that isn't a string stops the loop, and the paths gathered so far are
      // dropped: a drop gives its whole list or a failure. Empty strings are only skipped, so
      // "/a", "", "/b" gives two paths.
      for (gsize i = 0, n = g_variant_n_children(list); i < n && !out.failure; ++i) {
        GVariant* item = g_variant_get_child_value(list, i);
        if (!g_variant_is_of_type(item, G_VARIANT_TYPE_STRING)) {
          out.failure = FetchError::message(std::string(texts::portal_answer));
        } else if (std::string path = g_variant_get_string(item, nullptr); !path.empty()) {
          out.paths.push_back(std::move(path));
        }
        g_variant_unref(item);
      }
      if (out.failure) out.paths.clear();
    }
    if (list) g_variant_unref(list);
    g_variant_unref(reply);
  }
  // An empty list sets no failure, so the drag ends as a success with no paths.
  finish_drag(request->context, !out.failure, request->time);
  deliver_dropped_paths(request->drop, std::move(out));
}

void portal_retrieve_files(std::unique_ptr<DropRequest> request, GtkSelectionData* data) {
  std::string key = selection_text(data).value_or("");
  // A selection without data and one with empty text both end here.
  if (key.empty()) return fail_drop(*request, FetchError::message(std::string(texts::no_transfer)));
  std::string why;
  GDBusConnection* bus = session_bus(why);
  if (!bus) return fail_drop(*request, FetchError::message(fill_text(texts::no_bus_for_portal, {why})));
  // Read before the call below, because the order in which arguments are evaluated is unspecified
  // and release() empties request.
  const int timeout = request->drop.state->options.call_timeout_ms;
  // The drag stays open until the portal answers.
  g_dbus_connection_call(bus, "org.freedesktop.portal.Documents", "/org/freedesktop/portal/documents",
                         "org.freedesktop.portal.FileTransfer", "RetrieveFiles", retrieve_files_args(key),
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout, nullptr, on_retrieve_files_reply,
                         request.release());
  // The pending call keeps its own reference to the connection, so ours can go now.
  g_object_unref(bus);
}

}  // namespace

void portal_drop(std::unique_ptr<DropRequest> request, const char* target) {
  request_drop_data(std::move(request), target, portal_retrieve_files);
}

}  // namespace larkspool::dragndrop
