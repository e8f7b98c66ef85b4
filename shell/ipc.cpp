// The command bridge: requests to ipc://localhost/{command} become InvokeRequests, pass the
// gate (bridge.h) and the permission lists, and go to the shell's own commands or the
// program's handler. Each is answered exactly once through its Responder, from any thread;
// the engine is always answered on the main thread.
#include <libsoup/soup.h>

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "shell/app_internal.h"
#include "shell/bridge.h"
#include "shell/command_log.h"
#include "shell/messages.h"

namespace larkspool::shell {
namespace {

// Turns each %XX into its byte; a % without two hex digits after it stays as it is. For example
// "plugin%3Aa" becomes "plugin:a", since 3 * 16 + 10 is 58, the colon.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && g_ascii_isxdigit(s[i + 1]) && g_ascii_isxdigit(s[i + 2])) {
      out.push_back(char(g_ascii_xdigit_value(s[i + 1]) * 16 + g_ascii_xdigit_value(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Hands the engine a complete response and must run on the main thread. The body is copied, so the
// caller's strings need to last only for this call. A status other than 200, 204 and 403 is worded
// "Bad Request".
void finish(WebKitURISchemeRequest* req, int status, const std::string& type, const std::string& body,
            const std::string& origin) {
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(body.size()));
  webkit_uri_scheme_response_set_status(resp, guint(status),
                                        status == 200   ? "OK"
                                        : status == 204 ? "No Content"
                                        : status == 403 ? "Forbidden"
                                                        : "Bad Request");
  webkit_uri_scheme_response_set_content_type(resp, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Access-Control-Allow-Origin", origin.empty() ? "*" : origin.c_str());
  soup_message_headers_append(h, "Access-Control-Allow-Methods", "POST, OPTIONS");
  soup_message_headers_append(h, "Access-Control-Allow-Headers", "*");
  soup_message_headers_append(h, "Access-Control-Expose-Headers", "*");
  soup_message_headers_append(h, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(req, resp);
  // The request and the response hold their own references by now, so the ones made here are
  // dropped.
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// The body, or its first `limit` + 1 bytes when a limit is given.
std::string read_body(WebKitURISchemeRequest* req, std::optional<uint64_t> limit) {
  GInputStream* in = webkit_uri_scheme_request_get_http_body(req);
  std::string out;
  if (!in) return out;
  char buf[65536];
  for (;;) {
    size_t want = sizeof buf;
    if (limit) {
      // The extra byte lets a body that is too long show by its size. With a limit of 10 the room
      // starts at 11, is 7 once 4 bytes are in, and at 11 bytes is 0, which ends the loop.
      uint64_t room = *limit + 1 - std::min<uint64_t>(out.size(), *limit + 1);
      if (room == 0) break;
      want = size_t(std::min<uint64_t>(room, want));
    }
    gssize n = g_input_stream_read(in, buf, want, nullptr, nullptr);
    if (n <= 0) break;
    out.append(buf, size_t(n));
  }
  // The engine gave this stream with a reference that belongs to the caller.
  g_object_unref(in);
  return out;
}

// One answer on its way to the engine. Its `req` carries the reference taken in responder_for,
// which free_finisher gives back.
struct Finisher {
  WebKitURISchemeRequest* req;
  int status;
  std::string type, body, origin;
};

gboolean finish_posted(gpointer data) {
  auto* f = static_cast<Finisher*>(data);
  finish(f->req, f->status, f->type, f->body, f->origin);
  return G_SOURCE_REMOVE;
}
void free_finisher(gpointer data) {
  auto* f = static_cast<Finisher*>(data);
  g_object_unref(f->req);
  delete f;
}

// The answer goes to the engine on the main thread, whichever thread gives it.
std::shared_ptr<Responder> responder_for(WebKitURISchemeRequest* req, const std::string& command,
                                         const std::string& origin, std::thread::id main_thread) {
  // A handler may answer long after on_ipc has returned, so the request is kept alive until then.
  // This one reference is dropped with the answer, so the function below must run once and no
  // more.
  g_object_ref(req);
  return std::make_shared<Responder>(command,
                                     [req, origin, main_thread](int status, std::string type, std::string body) {
                                       auto* f = new Finisher{req, status, std::move(type), std::move(body), origin};
                                       // On the main thread the answer goes out before the call
                                       // returns. From another thread it is queued for the loop,
                                       // and GLib calls free_finisher once finish_posted has run.
                                       if (std::this_thread::get_id() == main_thread) {
                                         finish_posted(f);
                                         free_finisher(f);
                                       } else {
                                         g_idle_add_full(G_PRIORITY_DEFAULT, finish_posted, f, free_finisher);
                                       }
                                     });
}

// The arguments: a JSON object, or raw bytes with the request's headers. False when the
// request was answered (its JSON is no object).
bool read_arguments(const App& app, WebKitURISchemeRequest* req, SoupMessageHeaders* h, InvokeRequest& request) {
  const char* type_c = h ? soup_message_headers_get_content_type(h, nullptr) : nullptr;
  // A request without a content type is read as JSON. libsoup leaves the parameters out of the
  // type, so "application/json; charset=utf-8" matches as well.
  std::string type = type_c ? type_c : "application/json";
  if (type == "application/json" || type == "text/plain") {
    std::string body = read_body(req, std::nullopt);
    // A command without arguments may send no body at all; it gets an empty object.
    if (body.empty()) body = "{}";
    try {
      request.args = parse_json(body).root;
    } catch (const std::exception& e) {
      request.responder->reject(invalid_args_text(request.command, "", as_error(e).message()));
      return false;
    }
    if (!request.args.is_object()) {
      request.responder->reject(invalid_args_text(request.command, "", shell_texts::arguments_not_object));
      return false;
    }
    return true;
  }
  // The headers first: they may bound how much of the body is read.
  if (h) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, h);
    const char *name, *value;
    while (soup_message_headers_iter_next(&it, &name, &value)) request.headers.emplace_back(name, value);
  }
  std::optional<uint64_t> limit;
  if (app.context.raw_body_limit) limit = app.context.raw_body_limit(request.command, request.headers);
  // Setting `body`, even to an empty string, marks the request as raw; the JSON path leaves it
  // unset.
  request.body = read_body(req, limit);
  return true;
}

void on_ipc(WebKitURISchemeRequest* req, gpointer data) {
  App& app = *static_cast<App*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(req);
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(req);
  const char* origin_c = h ? soup_message_headers_get_one(h, "Origin") : nullptr;
  // The copy can't tell a missing header from an empty one, so `origin_c` is still what decides
  // below whether an Origin was sent.
  std::string origin = origin_c ? origin_c : "";
  const char* path_c = webkit_uri_scheme_request_get_path(req);
  std::string command = percent_decode(path_c && *path_c == '/' ? path_c + 1 : (path_c ? path_c : ""));
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(req);
  // A view that belongs to no window leaves this null, and the gate then refuses the request for
  // want of a page.
  WindowImpl* window = view ? app.window_of(view) : nullptr;
  const char* page_c = window ? webkit_web_view_get_uri(view) : nullptr;
  std::string page = page_c ? page_c : "";

  // `seen` only borrows its texts, so `origin` and `page` must outlive the gate's check.
  BridgeRequest seen{method ? method : "", origin_c ? std::optional<std::string_view>(origin) : std::nullopt,
                     uri ? uri : "", window ? std::optional<std::string_view>(page) : std::nullopt};
  BridgeGate gate = bridge_gate(seen);
  if (gate == BridgeGate::Preflight) {
    finish(req, 204, "text/plain", "", origin);
    return;
  }
  std::optional<Admission> admitted;
  // The gate passes only requests with a page, and a page is given only with a window, so `window`
  // isn't null here or anywhere after admission.
  if (gate == BridgeGate::Pass && app.context.authority)
    admitted = app.context.authority->admit(window->label(), page, command);
  if (!admitted) {
    finish(req, 403, "text/plain; charset=utf-8", not_allowed_text(command), origin);
    return;
  }

  InvokeRequest request;
  request.command = command;
  request.window_label = window->label();
  request.page_url = page;
  request.admission = std::move(*admitted);
  // The responder must be in place before the arguments are read, as read_arguments rejects bad
  // ones through it. From here on answers go through it and no longer straight to `finish`.
  request.responder = responder_for(req, command, origin, app.main_thread);
  if (!read_arguments(app, req, h, request)) return;
  log_page_command(command, request.body ? nullptr : &request.args, request.body ? request.body->size() : 0);

  try {
    // Commands with this prefix belong to the shell: one it doesn't know is answered as not found
    // and isn't offered to the program's handler.
    if (command.starts_with("plugin:")) {
      if (!handle_shell_command(app, *window, request)) request.responder->reject(not_found_text(command));
      return;
    }
    bool handled = app.invoke && app.invoke(app.handle(), request);
    if (!handled) request.responder->reject(not_found_text(command));
  } catch (const std::exception& e) {
    // A handler that took the request over answers it itself, or its responder does.
    if (request.responder) request.responder->reject(as_error(e).message());
  }
}

}  // namespace

// `app` is passed as a bare pointer with nothing to release it, so it must outlive the requests of
// this web context. Its authority and handler are looked up again for each request.
void register_ipc_scheme(App& app) { webkit_web_context_register_uri_scheme(app.web, "ipc", on_ipc, &app, nullptr); }

}  // namespace larkspool::shell
