/*
 * Shows a child surface above or below GDK's toplevel surface by writing Wayland requests on GDK's
 * own connection. Creation reads the compositor's globals on a private queue, binds two of them,
 * and makes the child surface and its subsurface role; the EGL window follows when a size is first
 * asked for. The other functions work on the resulting WaylandSurface, so creation must have
 * succeeded. The deleter also copes with an object that creation left half built.
 */
#include "apps/desktop/screen/wayland_surface.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "apps/desktop/screen/messages.h"
#include "apps/desktop/screen/native_api.h"
#include "core/error.h"

struct wl_egl_window;

// Only the protocol header's opcodes and types are used: its inline request functions would
// link libwayland-client, which is loaded at run time instead.
namespace larkspool::desktop {
using larkspool::Error;
namespace texts = larkspool::screen_texts;

namespace {

// The entry points and interface tables taken from the loaded library. The pointer types come from
// decltype, which doesn't evaluate its operand and so adds no link dependency.
struct Client {
  decltype(&::wl_display_create_queue) create_queue = nullptr;
  decltype(&::wl_event_queue_destroy) queue_destroy = nullptr;
  decltype(&::wl_proxy_create_wrapper) create_wrapper = nullptr;
  decltype(&::wl_proxy_wrapper_destroy) wrapper_destroy = nullptr;
  decltype(&::wl_proxy_marshal_flags) marshal = nullptr;
  decltype(&::wl_proxy_add_listener) add_listener = nullptr;
  decltype(&::wl_proxy_destroy) destroy = nullptr;
  decltype(&::wl_proxy_get_version) version = nullptr;
  decltype(&::wl_proxy_get_class) class_of = nullptr;
  decltype(&::wl_proxy_set_queue) set_queue = nullptr;
  decltype(&::wl_display_roundtrip_queue) roundtrip = nullptr;
  decltype(&::wl_display_dispatch_queue_pending) dispatch_pending = nullptr;
  decltype(&::wl_display_flush) flush = nullptr;
  const wl_interface* registry = nullptr;
  const wl_interface* compositor = nullptr;
  const wl_interface* subcompositor = nullptr;
  const wl_interface* surface = nullptr;
  const wl_interface* subsurface = nullptr;
  const wl_interface* region = nullptr;
};

struct Egl {
  wl_egl_window* (*create)(wl_surface*, int, int) = nullptr;
  void (*resize)(wl_egl_window*, int, int, int, int) = nullptr;
  void (*destroy)(wl_egl_window*) = nullptr;
};

template <class T>
void look_up(T& out, const char* name, std::string& why, void* (*find)(const char*, std::string*)) {
  out = reinterpret_cast<T>(find(name, &why));
  if (!out && why.empty()) why = std::string("no symbol ") + name;
}

// Throws the loader's message when the library or a symbol is missing.
const Client& client() {
  Client c;
  std::string why;
  auto f = wayland_client_symbol;
  look_up(c.create_queue, "wl_display_create_queue", why, f);
  look_up(c.queue_destroy, "wl_event_queue_destroy", why, f);
  look_up(c.create_wrapper, "wl_proxy_create_wrapper", why, f);
  look_up(c.wrapper_destroy, "wl_proxy_wrapper_destroy", why, f);
  look_up(c.marshal, "wl_proxy_marshal_flags", why, f);
  look_up(c.add_listener, "wl_proxy_add_listener", why, f);
  look_up(c.destroy, "wl_proxy_destroy", why, f);
  look_up(c.version, "wl_proxy_get_version", why, f);
  look_up(c.class_of, "wl_proxy_get_class", why, f);
  look_up(c.set_queue, "wl_proxy_set_queue", why, f);
  look_up(c.roundtrip, "wl_display_roundtrip_queue", why, f);
  look_up(c.dispatch_pending, "wl_display_dispatch_queue_pending", why, f);
  look_up(c.flush, "wl_display_flush", why, f);
  look_up(c.registry, "wl_registry_interface", why, f);
  look_up(c.compositor, "wl_compositor_interface", why, f);
  look_up(c.subcompositor, "wl_subcompositor_interface", why, f);
  look_up(c.surface, "wl_surface_interface", why, f);
  look_up(c.subsurface, "wl_subsurface_interface", why, f);
  look_up(c.region, "wl_region_interface", why, f);
  if (!c.region || !c.flush || !c.marshal || !c.create_queue || !c.roundtrip || !c.class_of || !c.compositor ||
      !c.subcompositor || !c.surface || !c.subsurface || !c.registry || !c.create_wrapper || !c.wrapper_destroy ||
      !c.add_listener || !c.destroy || !c.version || !c.set_queue || !c.dispatch_pending || !c.queue_destroy)
    throw Error(why).context("libwayland-client");
  // Reached only with every pointer set. A failed lookup throws before this line, so kept stays
  // uninitialised and a later call can try again.
  static Client kept = c;  // the library stays loaded
  return kept;
}

const Egl& egl_window_api() {
  Egl e;
  std::string why;
  look_up(e.create, "wl_egl_window_create", why, wayland_egl_symbol);
  look_up(e.resize, "wl_egl_window_resize", why, wayland_egl_symbol);
  look_up(e.destroy, "wl_egl_window_destroy", why, wayland_egl_symbol);
  if (!e.create || !e.resize || !e.destroy) throw Error(why).context("libwayland-egl");
  static Egl kept = e;
  return kept;
}

wl_proxy* proxy(void* p) { return static_cast<wl_proxy*>(p); }

struct Globals {
  uint32_t compositor_name = 0, compositor_version = 0;
  uint32_t subcompositor_name = 0, subcompositor_version = 0;
};

// Runs inside the roundtrip in create_wayland_subsurface, for each announced global. Interfaces
// other than these two are ignored, and their names stay 0, which bind takes as missing.
void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_compositor") == 0) g->compositor_name = name, g->compositor_version = version;
  if (std::strcmp(interface, "wl_subcompositor") == 0) g->subcompositor_name = name, g->subcompositor_version = version;
}
// Needed though it does nothing: libwayland aborts when an event arrives for a null listener slot.
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

}  // namespace

struct WaylandSurface {
  wl_display* display = nullptr;  // GDK's: never closed here
  wl_event_queue* queue = nullptr;
  wl_proxy* wrapper = nullptr;  // the display on the private queue
  wl_proxy* registry = nullptr;
  Globals globals;  // the registry's listener writes here for as long as the registry lives
  wl_proxy* compositor = nullptr;
  wl_proxy* subcompositor = nullptr;
  wl_surface* parent = nullptr;  // GDK's: left alone
  wl_proxy* child = nullptr;
  wl_proxy* subsurface = nullptr;
  wl_egl_window* egl_window = nullptr;
  uint32_t egl_width = 0, egl_height = 0;
};

// The order matters: the EGL window goes before the surface it wraps, the subsurface role before
// its wl_surface, and the proxies before the queue they are attached to.
void WaylandSurfaceDeleter::operator()(WaylandSurface* s) const noexcept {
  if (!s) return;
  const Client& c = client();
  if (s->egl_window) egl_window_api().destroy(s->egl_window);
  if (s->subsurface)
    c.marshal(s->subsurface, WL_SUBSURFACE_DESTROY, nullptr, c.version(s->subsurface), WL_MARSHAL_FLAG_DESTROY);
  if (s->child) c.marshal(s->child, WL_SURFACE_DESTROY, nullptr, c.version(s->child), WL_MARSHAL_FLAG_DESTROY);
  // Sends the destroy requests now; otherwise the child could stay on screen until something else
  // flushes the connection.
  if (s->display) c.flush(s->display);
  if (s->compositor) c.destroy(s->compositor);
  if (s->subcompositor) c.destroy(s->subcompositor);
  if (s->registry) c.destroy(s->registry);
  if (s->wrapper) c.wrapper_destroy(s->wrapper);
  if (s->queue) c.queue_destroy(s->queue);
  delete s;
}

WaylandSurfacePtr create_wayland_subsurface(GdkWindow* window, const Placement& at) {
#ifdef GDK_WINDOWING_WAYLAND
  wl_display* display = gdk_wayland_display_get_wl_display(gdk_window_get_display(window));
  wl_surface* parent = gdk_wayland_window_get_wl_surface(window);
  if (!display || !parent) throw Error(std::string(texts::no_wayland_surface_yet));
  const Client& c = client();
  WaylandSurfacePtr s(new WaylandSurface);
  s->display = display;
  s->queue = c.create_queue(display);
  s->wrapper = static_cast<wl_proxy*>(c.create_wrapper(display));
  // Proxies made through the wrapper inherit its queue, so the registry is on the private queue
  // from its creation. Moving it there afterwards would let GDK's dispatch take its first events
  // before the listener is set.
  c.set_queue(s->wrapper, s->queue);
  s->registry = c.marshal(s->wrapper, WL_DISPLAY_GET_REGISTRY, c.registry, c.version(s->wrapper), 0, nullptr);
  const Globals& g = s->globals;
  c.add_listener(s->registry, (void (**)(void)) & registry_listener, &s->globals);
  // Blocks until the compositor has handled get_registry and dispatches the private queue
  // meanwhile, so on_global has filled g when this returns.
  if (c.roundtrip(display, s->queue) < 0)
    throw Error("the compositor didn't answer").context(std::string(texts::wayland_globals));
  auto bind = [&](uint32_t name, uint32_t advertised, uint32_t want, const wl_interface* iface, const char* label) {
    if (name == 0) throw Error(std::string(texts::global_missing)).context(label);
    if (advertised == 0) throw Error(std::string(texts::global_version)).context(label);
    // Binding above the advertised version is a protocol error. With want 4, an advertised 6 gives
    // 4 and an advertised 3 gives 3, so later requests must go by the proxy's own version.
    uint32_t v = std::min(advertised, want);
    return c.marshal(s->registry, WL_REGISTRY_BIND, iface, v, 0, name, iface->name, v, nullptr);
  };
  s->compositor = bind(g.compositor_name, g.compositor_version, 4, c.compositor, "wl_compositor");
  s->subcompositor = bind(g.subcompositor_name, g.subcompositor_version, 1, c.subcompositor, "wl_subcompositor");
  const char* kind = c.class_of(proxy(parent));
  if (!kind || std::strcmp(kind, "wl_surface") != 0) throw Error("GDK's surface is not a wl_surface");
  s->parent = parent;
  s->child = c.marshal(s->compositor, WL_COMPOSITOR_CREATE_SURFACE, c.surface, c.version(s->compositor), 0, nullptr);
  s->subsurface = c.marshal(s->subcompositor, WL_SUBCOMPOSITOR_GET_SUBSURFACE, c.subsurface,
                            c.version(s->subcompositor), 0, nullptr, s->child, parent);
  // A subsurface starts synchronized, with its commits held until the parent commits.
  // Desynchronized, a new picture shows without waiting for GDK to redraw.
  c.marshal(s->subsurface, WL_SUBSURFACE_SET_DESYNC, nullptr, c.version(s->subsurface), 0);
  // An empty input region: pointer input over the picture goes to the toplevel below.
  wl_proxy* region =
      c.marshal(s->compositor, WL_COMPOSITOR_CREATE_REGION, c.region, c.version(s->compositor), 0, nullptr);
  // The compositor copies the region, so it can be destroyed right after. The setting itself waits
  // for the child's next commit.
  c.marshal(s->child, WL_SURFACE_SET_INPUT_REGION, nullptr, c.version(s->child), 0, region);
  c.marshal(region, WL_REGION_DESTROY, nullptr, c.version(region), WL_MARSHAL_FLAG_DESTROY);
  move_wayland_subsurface(*s, at);
  return s;
#else
  throw Error(std::string(texts::no_wayland_surface_yet));
#endif
}

wl_display* wayland_display(const WaylandSurface& s) { return s.display; }
wl_surface* wayland_child(const WaylandSurface& s) { return reinterpret_cast<wl_surface*>(s.child); }

// The size is compared with the last one recorded: asking for 800x600 twice creates the window
// once and then leaves it alone, and asking for 1024x600 after that resizes it.
void* wayland_egl_window(WaylandSurface& s, uint32_t width, uint32_t height) {
  const Egl& e = egl_window_api();
  if (!s.egl_window) {
    s.egl_window = e.create(wayland_child(s), int(width), int(height));
    if (!s.egl_window) throw Error("wl_egl_window_create failed");
  } else if (width != s.egl_width || height != s.egl_height) {
    e.resize(s.egl_window, int(width), int(height), 0, 0);
  }
  s.egl_width = width;
  s.egl_height = height;
  return s.egl_window;
}

// The position is relative to the parent's top-left corner and takes effect when the parent next
// commits, which is up to GDK. The scale takes effect with the child's next commit.
void move_wayland_subsurface(WaylandSurface& s, const Placement& at) {
  const Client& c = client();
  c.marshal(s.subsurface, WL_SUBSURFACE_SET_POSITION, nullptr, c.version(s.subsurface), 0, at.x, at.y);
  // The request exists since wl_surface version 3, and a scale below 1 is a protocol error, so a
  // scale of 0 is sent as 1.
  if (c.version(s.child) >= 3)
    c.marshal(s.child, WL_SURFACE_SET_BUFFER_SCALE, nullptr, c.version(s.child), 0, std::max(at.scale, 1));
  c.flush(s.display);
}

void restack_wayland_subsurface(WaylandSurface& s, bool under) {
  const Client& c = client();
  // Like the position, the new stacking waits for the parent's commit.
  c.marshal(s.subsurface, under ? WL_SUBSURFACE_PLACE_BELOW : WL_SUBSURFACE_PLACE_ABOVE, nullptr,
            c.version(s.subsurface), 0, s.parent);
  c.flush(s.display);
}

void blank_wayland_subsurface(WaylandSurface& s) {
  const Client& c = client();
  // The null buffer is only pending until the commit, which then removes the child's content and
  // unmaps it. The EGL window is kept for later frames.
  c.marshal(s.child, WL_SURFACE_ATTACH, nullptr, c.version(s.child), 0, nullptr, 0, 0);
  c.marshal(s.child, WL_SURFACE_COMMIT, nullptr, c.version(s.child), 0);
  c.flush(s.display);
}

// Handles only events already read into the private queue; it neither reads the connection nor
// blocks.
void dispatch_wayland_queue(WaylandSurface& s) { client().dispatch_pending(s.display, s.queue); }

}  // namespace larkspool::desktop
