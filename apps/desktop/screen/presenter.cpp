/*
 * Puts a native child surface into the GTK window, an X11 child window or a Wayland subsurface,
 * and draws the picture and the overlay on it. create_presenter picks the window system and gpu
 * the back end, Vulkan first and then OpenGL ES; draw_frame later uploads only what changed, draws
 * and swaps. A Presenter owns everything made on the way, and ~Presenter also tidies a half-built
 * one, so the set-up steps just throw. On X11 the child has its own server connection, whose
 * expose events a GTK main loop watch reads under the screen state's lock.
 */
#include "apps/desktop/screen/presenter.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apps/desktop/screen/compose.h"
#include "apps/desktop/screen/messages.h"
#include "apps/desktop/screen/native_api.h"
#include "apps/desktop/screen/vulkan_screen.h"
#include "apps/desktop/screen/wayland_surface.h"
#include "core/error.h"
#include "core/text.h"
#include "shaders/gles_sources.h"

namespace larkspool::desktop {
namespace texts = larkspool::screen_texts;

namespace {

std::string hex(unsigned v) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, 16);
  return "0x" + std::string(buf, end);
}

// Call it straight after the failing call: eglGetError reports only the latest EGL call on this
// thread.
Error egl_error(const char* call) {
  return Error(std::string(call) + " failed with EGL error " + hex(egl_api().eglGetError()));
}

}  // namespace

// Every handle starts at its "none" value, and the destructor tests those values to know how far
// the set-up came.
class Presenter {
public:
  // Native surface: X11.
  Display* display = nullptr;
  // Made on `display`, the presenter's own connection, not on GDK's.
  Window child = 0;
  Colormap colormap = 0;
  int screen = 0;
  // Native surface: Wayland.
  WaylandSurfacePtr wayland;
  // Vulkan, when its attempt succeeded; else EGL.
  VulkanScreenPtr vulkan;
  // EGL.
  EGLDisplay egl = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  // The surface size of the last OpenGL ES frame; 0 makes the first frame on Wayland set the
  // window's size.
  uint32_t configured_width = 0, configured_height = 0;
  // Composition resources.
  GLuint vao = 0, picture_program = 0, over_program = 0;
  GLint picture_corners = -1, rows[3] = {-1, -1, -1}, over_corners = -1;
  GLuint planes[3] = {0, 0, 0};
  // Size of the luma texture; the chroma textures follow from it.
  uint32_t plane_width = 0, plane_height = 0;
  // Needed beside picture_id, whose starting 0 could also be a real picture's id.
  bool picture_uploaded = false;
  uint64_t picture_id = 0;
  GLuint quad = 0;
  uint32_t quad_width = 0, quad_height = 0;
  bool overlay_uploaded = false;
  uint64_t overlay_id = 0;
  DrawTimes times;
  // The exposure watch on the GTK main loop, 0 when none.
  guint exposure_source = 0;
  // The window the X11 child window sits in (a reference), none on Wayland.
  GdkWindow* parent = nullptr;

  ~Presenter();
};

namespace {

// The context is current for one piece of work and released after it, on whichever thread.
class Current {
public:
  // When this throws the destructor doesn't run, so nothing is released that wasn't taken.
  explicit Current(Presenter& p) : p_(p) {
    if (!egl_api().eglMakeCurrent(p.egl, p.surface, p.surface, p.context)) throw egl_error("eglMakeCurrent");
  }
  // A context can be current on only one thread at a time, so leaving it bound would make the next
  // draw from another thread fail.
  ~Current() { egl_api().eglMakeCurrent(p_.egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
  // A copy would release the context while the first object still relies on it.
  Current(const Current&) = delete;
  Current& operator=(const Current&) = delete;

private:
  Presenter& p_;
};

// GL errors stick until read, so the one found may come from any call since the last check; `step`
// names that stretch of work. Needs the context current.
void check_gl(const char* step) {
  GLenum e = gles_api().glGetError();
  if (e != GL_NO_ERROR) throw Error("OpenGL ES error " + hex(e) + " while " + step);
}

GLuint compile(GLenum kind, const char* source, const char* name) {
  const GlesApi& gl = gles_api();
  GLuint s = gl.glCreateShader(kind);
  gl.glShaderSource(s, 1, &source, nullptr);
  gl.glCompileShader(s);
  GLint ok = 0;
  gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    gl.glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    // The log is read before the shader goes, as deleting it takes the log along.
    gl.glDeleteShader(s);
    throw Error(std::string("the ") + name + " shader doesn't compile: " + log);
  }
  return s;
}

GLuint link(const char* vertex, const char* fragment, const char* name) {
  const GlesApi& gl = gles_api();
  GLuint vs = compile(GL_VERTEX_SHADER, vertex, name);
  GLuint fs;
  try {
    fs = compile(GL_FRAGMENT_SHADER, fragment, name);
  } catch (...) {
    // The vertex shader has no other owner yet, so a failing fragment shader must free it here.
    gl.glDeleteShader(vs);
    throw;
  }
  GLuint p = gl.glCreateProgram();
  gl.glAttachShader(p, vs);
  gl.glAttachShader(p, fs);
  gl.glLinkProgram(p);
  // Deleting an attached shader only marks it; it lives on until the program is deleted, so the
  // program is the one thing left to free.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  GLint ok = 0;
  gl.glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    gl.glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
    gl.glDeleteProgram(p);
    throw Error(std::string("the ") + name + " program doesn't link: " + log);
  }
  return p;
}

// Linear filtering, clamped to the edges, no mipmaps.
GLuint make_texture(GLenum format, uint32_t w, uint32_t h) {
  const GlesApi& gl = gles_api();
  GLuint t = 0;
  gl.glGenTextures(1, &t);
  gl.glBindTexture(GL_TEXTURE_2D, t);
  // This storage is immutable, so a new size means a new texture; draw_frame replaces the texture
  // when the size changes. Sides of 0 are raised to 1, as GL refuses them. The texture stays bound
  // to the active unit.
  gl.glTexStorage2D(GL_TEXTURE_2D, 1, format, GLsizei(std::max<uint32_t>(w, 1)), GLsizei(std::max<uint32_t>(h, 1)));
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// Runs once per context, with that context current. Programs are stored in `p` as soon as they
// link, so a later failure leaves them to the destructor.
void make_composition(Presenter& p) {
  const GlesApi& gl = gles_api();
  p.picture_program = link(gles_quad_vert, gles_picture_frag, "picture");
  p.over_program = link(gles_quad_vert, gles_over_frag, "overlay");
  // No vertex attributes are attached to it: the draws issue four bare vertices, and the rectangle
  // arrives through the "corners" uniform.
  gl.glGenVertexArrays(1, &p.vao);
  gl.glUseProgram(p.picture_program);
  p.picture_corners = gl.glGetUniformLocation(p.picture_program, "corners");
  const char* row_names[3] = {"r", "g", "b"};
  for (int i = 0; i < 3; ++i) p.rows[i] = gl.glGetUniformLocation(p.picture_program, row_names[i]);
  // Sampler units belong to the program in use and persist in it, so setting them once is enough.
  // Units 0, 1 and 2 must match the order in which draw_frame binds the planes.
  gl.glUniform1i(gl.glGetUniformLocation(p.picture_program, "luma"), 0);
  gl.glUniform1i(gl.glGetUniformLocation(p.picture_program, "cb"), 1);
  gl.glUniform1i(gl.glGetUniformLocation(p.picture_program, "cr"), 2);
  gl.glUseProgram(p.over_program);
  p.over_corners = gl.glGetUniformLocation(p.over_program, "corners");
  gl.glUniform1i(gl.glGetUniformLocation(p.over_program, "over"), 0);
  gl.glUseProgram(0);
  check_gl("making the compose step");
}

// EGL on the native surface: an OpenGL ES 3 context, a window surface whose visual is the
// window's own, and no waiting for the display on a swap.
void make_gpu(Presenter& p, EGLenum platform, void* native_display, EGLNativeWindowType window, EGLint visual) {
  const EglApi& egl = egl_api();
  gles_api();  // loaded before anything is made, so its failure leaves nothing to undo
  // The platform call states which window system the pointer belongs to; without it, or when it
  // finds no display, eglGetDisplay has to work that out.
  if (egl.eglGetPlatformDisplay) p.egl = egl.eglGetPlatformDisplay(platform, native_display, nullptr);
  if (p.egl == EGL_NO_DISPLAY) p.egl = egl.eglGetDisplay(EGLNativeDisplayType(native_display));
  if (p.egl == EGL_NO_DISPLAY) throw egl_error("eglGetDisplay");
  EGLint major = 0, minor = 0;
  if (!egl.eglInitialize(p.egl, &major, &minor)) {
    Error e = egl_error("eglInitialize");
    p.egl = EGL_NO_DISPLAY;  // nothing to terminate
    throw e;
  }
  // The API is bound per thread and decides what kind of context eglCreateContext makes.
  if (!egl.eglBindAPI(EGL_OPENGL_ES_API)) throw egl_error("eglBindAPI");
  const EGLint want[] = {EGL_SURFACE_TYPE,
                         EGL_WINDOW_BIT,
                         EGL_RENDERABLE_TYPE,
                         EGL_OPENGL_ES3_BIT,
                         EGL_RED_SIZE,
                         8,
                         EGL_GREEN_SIZE,
                         8,
                         EGL_BLUE_SIZE,
                         8,
                         EGL_NONE};
  EGLConfig configs[64];
  EGLint n = 0;
  if (!egl.eglChooseConfig(p.egl, want, configs, 64, &n)) throw egl_error("eglChooseConfig");
  if (n <= 0) throw Error(std::string(texts::no_surface_format));
  // The fallback when none of the configurations fits below.
  p.config = configs[0];
  // X11: the window's own visual. Wayland: eight bits a colour, as EGL lists deeper formats
  // first and a compositor may not show them (weston's pixman renderer shows 10-bit white).
  auto fits = [&](EGLConfig config) {
    // A nonzero `visual` must match exactly. With 0, the sizes must be exactly 8: the request
    // above only sets minimums, so a configuration with 10 bits a colour passes it and is refused
    // here.
    EGLint v = 0;
    if (visual) return egl.eglGetConfigAttrib(p.egl, config, EGL_NATIVE_VISUAL_ID, &v) && v == visual;
    for (EGLint size : {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE})
      if (!egl.eglGetConfigAttrib(p.egl, config, size, &v) || v != 8) return false;
    return true;
  };
  for (EGLint i = 0; i < n; ++i)
    if (fits(configs[i])) {
      p.config = configs[i];
      break;
    }
  const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  p.context = egl.eglCreateContext(p.egl, p.config, EGL_NO_CONTEXT, context_attributes);
  if (p.context == EGL_NO_CONTEXT) throw egl_error("eglCreateContext");
  p.surface = egl.eglCreateWindowSurface(p.egl, p.config, window, nullptr);
  if (p.surface == EGL_NO_SURFACE) throw egl_error("eglCreateWindowSurface");
  // Held to the end of the function: the swap interval applies to the current surface, and
  // make_composition issues GL calls.
  Current current(p);
  egl.eglSwapInterval(p.egl, 0);
  make_composition(p);
}

// Vulkan first, then OpenGL ES (`gl` makes its window and context): a failed attempt gives
// way to the next, and when OpenGL ES fails too it is "the screen's GPU" over its error. A
// surface without a format fails at once, with no other attempt.
void gpu(Presenter& p, const VulkanTarget& target, uint32_t width, uint32_t height, const std::function<void()>& gl) {
  // Whatever open_vulkan throws is dropped. What it made on success is kept in `p`, and the rest
  // of the presenter takes a set `vulkan` as the sign of that back end.
  try {
    p.vulkan = open_vulkan(target);
  } catch (const std::exception&) {
    // Replaced by the OpenGL ES attempt's error, if that fails too.
  }
  if (p.vulkan) {
    // Outside the try on purpose of the flow: an error here goes straight to the caller and OpenGL
    // ES isn't attempted.
    configure_vulkan(*p.vulkan, width, height);
    return;
  }
  try {
    gl();
  } catch (Error& e) {
    // Passed on bare, without the "the screen's GPU" context the other errors get.
    if (e.message() == texts::no_surface_format) throw;
    throw std::move(e.context(std::string(texts::screen_gpu)));
  }
}

// Logical to device pixels, at least 1 because X refuses windows without width or height: 300 at
// scale 2 is 600, 0 is 1. The product is made in 64 bits so it can't overflow.
int32_t device(int32_t logical, int32_t scale) { return int32_t(std::max<int64_t>(int64_t(logical) * scale, 1)); }

void make_x11_child(Presenter& p, GdkWindow* window, const Placement& at) {
  const X11Api& x = x11_api();
  const XfixesApi& xf = xfixes_api();
  Window parent = gdk_x11_window_get_xid(window);
  // Taken before anything below can throw; the destructor gives it back and needs the window until
  // then.
  p.parent = GDK_WINDOW(g_object_ref(window));
  const char* name = gdk_display_get_name(gdk_window_get_display(window));
  p.display = x.XOpenDisplay(name);
  if (!p.display) {
    // Dumping the name as JSON puts it in quotes and escapes it for the message.
    larkspool::Json quoted = std::string(name ? name : "");
    throw larkspool::format_error(texts::cant_connect_x, {quoted.dump()});
  }
  p.screen = x.XDefaultScreen(p.display);
  Visual* visual = x.XDefaultVisual(p.display, p.screen);
  int depth = x.XDefaultDepth(p.display, p.screen);
  p.colormap = x.XCreateColormap(p.display, parent, visual, AllocNone);
  XSetWindowAttributes attributes;
  std::memset(&attributes, 0, sizeof attributes);
  attributes.background_pixmap = None;  // the server never paints the window's background
  // Given explicitly, as is the colormap: X answers BadMatch when a child whose depth or visual
  // differs from its parent's inherits these.
  attributes.border_pixel = 0;
  attributes.colormap = p.colormap;
  // Expose events on this connection are what on_child_events waits for.
  attributes.event_mask = ExposureMask;
  // Position and size are both scaled: a placement at 10, 20 with scale 2 lies at device pixel 20,
  // 40.
  p.child = x.XCreateWindow(p.display, parent, at.x * at.scale, at.y * at.scale, unsigned(device(at.width, at.scale)),
                            unsigned(device(at.height, at.scale)), 0, depth, InputOutput, visual,
                            CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
  if (!p.child) throw Error(std::string(texts::no_child_window));
  // An empty input shape: the server hands every pointer event here to the parent.
  XserverRegion region = xf.XFixesCreateRegion(p.display, nullptr, 0);
  xf.XFixesSetWindowShapeRegion(p.display, p.child, 2 /* ShapeInput */, 0, 0, region);
  // The window keeps its own copy of the shape, so the region can go at once.
  xf.XFixesDestroyRegion(p.display, region);
  x.XMapWindow(p.display, p.child);
  // Waits until the server has handled the requests, so the window exists and is mapped before a
  // GPU driver gets it.
  x.XSync(p.display, False);
  VulkanTarget target;
  target.x11_display = p.display;
  target.x11_window = p.child;
  gpu(p, target, uint32_t(device(at.width, at.scale)), uint32_t(device(at.height, at.scale)), [&] {
    // The visual's id makes make_gpu insist on the configuration that matches the window, as a
    // surface of another visual can't be made on it.
    make_gpu(p, 0x31D5 /* EGL_PLATFORM_X11_KHR */, p.display, EGLNativeWindowType(p.child),
             EGLint(x.XVisualIDFromVisual(visual)));
  });
}

void make_wayland_child(Presenter& p, GdkWindow* window, const Placement& at) {
  // Stored in `p` first, so the throws below leave the subsurface to the destructor.
  p.wayland = create_wayland_subsurface(window, at);
  wl_display* display = wayland_display(*p.wayland);
  if (!display) throw Error(std::string(texts::no_wayland_display));
  if (!wayland_child(*p.wayland)) throw Error(std::string(texts::no_wayland_surface));
  const uint32_t width = uint32_t(device(at.width, at.scale)), height = uint32_t(device(at.height, at.scale));
  VulkanTarget target;
  target.wayland_display = display;
  target.wayland_surface = wayland_child(*p.wayland);
  gpu(p, target, width, height, [&] {
    // Made only when the OpenGL ES attempt runs; Vulkan works on the wl_surface itself. The 0
    // passed on selects make_gpu's rule of eight bits a colour.
    void* egl_window = wayland_egl_window(*p.wayland, width, height);
    make_gpu(p, 0x31D8 /* EGL_PLATFORM_WAYLAND_KHR */, display, EGLNativeWindowType(egl_window), 0);
  });
}

}  // namespace

// Takes things down from the top: the GPU objects first, then the native surface they draw on,
// then the connection, and the parent's reference last, as restoring its background still needs
// it.
Presenter::~Presenter() {
  vulkan.reset();
  if (egl != EGL_NO_DISPLAY) {
    const EglApi& e = egl_api();
    if (context != EGL_NO_CONTEXT && surface != EGL_NO_SURFACE) {
      // Making the context current can throw, which must not leave a destructor. The GL objects
      // then go with their context.
      try {
        Current current(*this);
        const GlesApi& gl = gles_api();
        // Needs no test, unlike the lines below: GL skips names that are 0.
        gl.glDeleteTextures(3, planes);
        if (quad) gl.glDeleteTextures(1, &quad);
        if (vao) gl.glDeleteVertexArrays(1, &vao);
        if (picture_program) gl.glDeleteProgram(picture_program);
        if (over_program) gl.glDeleteProgram(over_program);
      } catch (...) {
      }
    }
    if (surface != EGL_NO_SURFACE) e.eglDestroySurface(egl, surface);
    if (context != EGL_NO_CONTEXT) e.eglDestroyContext(egl, context);
    e.eglTerminate(egl);
    // Drops the EGL state kept for the calling thread.
    e.eglReleaseThread();
  }
  // Only after the EGL surface built on it is gone.
  wayland.reset();
  // The watch may have ended itself already.
  if (exposure_source)
    if (GSource* source = g_main_context_find_source_by_id(nullptr, exposure_source)) g_source_destroy(source);
  if (display) {
    const X11Api& x = x11_api();
    // The server fills the place a destroyed child leaves with its parent's background at
    // once, a frame before the page is drawn there again: an empty stage flashes. With no
    // background for that moment the picture stays until the page covers it.
    cairo_pattern_t* background = nullptr;
    // GDK may be called only from the thread that runs the main loop; on any other thread the
    // background is left alone.
    if (child && parent && g_main_context_is_owner(g_main_context_default())) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      background = gdk_window_get_background_pattern(parent);
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (background) {
        // GDK lends the pattern without a reference; this one keeps it alive until it has been put
        // back.
        cairo_pattern_reference(background);
        // GDK's connection, not the presenter's: X keeps no order between two connections, hence
        // the sync before the child is destroyed on the other one.
        Display* own = gdk_x11_display_get_xdisplay(gdk_window_get_display(parent));
        x.XSetWindowBackgroundPixmap(own, gdk_x11_window_get_xid(parent), None);
        x.XSync(own, False);  // before this connection's destroy reaches the server
      }
    }
    if (child) x.XDestroyWindow(display, child);
    if (colormap) x.XFreeColormap(display, colormap);
    x.XCloseDisplay(display);  // waits for the server to have done it all
    // Put back once the child is gone. Setting a background repaints nothing by itself, so the old
    // picture stays until the page draws.
    if (background) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gdk_window_set_background_pattern(parent, background);
      G_GNUC_END_IGNORE_DEPRECATIONS
      cairo_pattern_destroy(background);
    }
  }
  if (parent) g_object_unref(parent);
}

PresenterPtr create_presenter(GdkWindow* window, const Placement& placement) {
  GdkDisplay* display = gdk_window_get_display(window);
  // Goes by the GObject type name, so this choice itself needs no Wayland headers.
  const char* type = display ? G_OBJECT_TYPE_NAME(display) : nullptr;
  std::string kind = type ? type : "<invalid>";
  // Owned before the makers run, so when one throws, the destructor frees what it had made.
  PresenterPtr p(new Presenter);
  if (kind == "GdkX11Display") {
    make_x11_child(*p, window, placement);
  } else if (kind == "GdkWaylandDisplay") {
    make_wayland_child(*p, window, placement);
  } else {
    throw larkspool::format_error(texts::no_surface_for, {kind});
  }
  return p;
}

namespace {

// Holds the state weakly, so the watch doesn't prolong its life. `presenter` may dangle: it is
// compared with the state's current presenter before it is followed.
struct ExposureWatch {
  std::weak_ptr<larkspool::Guarded<ScreenState>> state;
  Presenter* presenter;
};

// The child's connection is read only under the screen state's lock, as every draw uses it.
gboolean on_child_events(gint, GIOCondition, gpointer data) {
  auto* w = static_cast<ExposureWatch*>(data);
  auto shared = w->state.lock();
  if (!shared) return G_SOURCE_REMOVE;
  try {
    auto state = shared->lock();
    // A presenter that went meanwhile removed this watch; its events are not ours to read.
    if (state->presenter.get() != w->presenter) return G_SOURCE_CONTINUE;
    const X11Api& x = x11_api();
    bool exposed = false;
    // Empties the queue: XPending may read several events from the socket at once, and those left
    // in Xlib's memory would not wake the watch again. Several exposures end in one redraw.
    while (x.XPending(w->presenter->display) > 0) {
      XEvent e;
      x.XNextEvent(w->presenter->display, &e);
      if (e.type == Expose) exposed = true;
    }
    if (exposed) present_screen(*state);
  } catch (const std::exception&) {
    // A poisoned screen draws nothing more; its next update says why.
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// GLib calls it when the source goes, whether the callback returned G_SOURCE_REMOVE or the
// destructor destroyed the source.
void free_watch(gpointer data) { delete static_cast<ExposureWatch*>(data); }

}  // namespace

void watch_presenter_exposure(Presenter& p, std::weak_ptr<larkspool::Guarded<ScreenState>> state) {
  // Does nothing on Wayland, where `display` is null, or when a watch was set before, so it can be
  // called repeatedly.
  if (!p.display || p.exposure_source) return;
  auto* w = new ExposureWatch{std::move(state), &p};
  p.exposure_source =
      g_unix_fd_add_full(G_PRIORITY_DEFAULT, ConnectionNumber(p.display), G_IO_IN, on_child_events, w, free_watch);
}

// Moves only the native surface; the content follows with the next draw_frame, which is given its
// own width and height.
void move_presenter(Presenter& p, const Placement& at) {
  if (p.wayland) {
    move_wayland_subsurface(*p.wayland, at);
    return;
  }
  const X11Api& x = x11_api();
  x.XMoveResizeWindow(p.display, p.child, at.x * at.scale, at.y * at.scale, unsigned(device(at.width, at.scale)),
                      unsigned(device(at.height, at.scale)));
  // The request only sits in this connection's buffer until flushed. XFlush sends it without
  // waiting for the server.
  x.XFlush(p.display);
}

bool is_wayland(const Presenter& p) { return bool(p.wayland); }

void restack_presenter(Presenter& p, bool under) {
  // On X11 this does nothing; the same goes for the blanking and dispatching below.
  if (p.wayland) restack_wayland_subsurface(*p.wayland, under);
}

void blank_presenter(Presenter& p) {
  if (p.wayland) blank_wayland_subsurface(*p.wayland);
}

void dispatch_presenter_events(Presenter& p) {
  if (p.wayland) dispatch_wayland_queue(*p.wayland);
}

// 0 on Wayland, where no child window is made.
unsigned long presenter_x11_window(const Presenter& p) { return p.child; }

const char* presenter_backend(const Presenter& p) { return p.vulkan ? "Vulkan" : "OpenGL ES"; }

// Clears, draws the picture, blends the overlay over it and swaps. Null, or a zero side, leaves
// out the picture or the overlay, so a call without both shows black. Errors are thrown before the
// swap or by it, and such a frame isn't counted in `times`.
void draw_frame(Presenter& p, uint32_t width, uint32_t height, const larkspool::DecodedPicture* picture,
                const ScreenOverlay* overlay, double scale) {
  if (p.vulkan) {
    draw_vulkan(*p.vulkan, width, height, picture, overlay, scale, p.times);
    return;
  }
  const GlesApi& gl = gles_api();
  auto t0 = std::chrono::steady_clock::now();
  uint32_t W = std::max<uint32_t>(width, 1), H = std::max<uint32_t>(height, 1);
  // A Wayland EGL window has no size of its own to follow, so it is resized before the frame is
  // drawn. On X11 the surface follows the child window.
  if (p.wayland && (W != p.configured_width || H != p.configured_height)) wayland_egl_window(*p.wayland, W, H);
  p.configured_width = W;
  p.configured_height = H;
  Current current(p);
  gl.glViewport(0, 0, GLsizei(W), GLsizei(H));
  gl.glDisable(GL_BLEND);
  // Opaque black, which stays visible as the bars around a picture of another shape.
  gl.glClearColor(0, 0, 0, 1);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  gl.glBindVertexArray(p.vao);
  // The planes are packed without padding. With GL's default of 4, a plane 853 wide would be read
  // as rows of 856 bytes and come out slanted.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (picture && picture->width && picture->height) {
    // Chroma has half the size, rounded up: a 5x3 picture has 3x2 chroma planes.
    uint32_t w = picture->width, h = picture->height, cw = w - w / 2, ch = h - h / 2;
    // Checked before the uploads, which read straight from the buffer: 5x3 needs 15 + 2 x 6 = 27
    // bytes.
    if (picture->data.size() < uint64_t(w) * h + 2 * uint64_t(cw) * ch)
      throw Error("a picture of " + std::to_string(w) + "x" + std::to_string(h) + " holds too few bytes");
    // A redraw of the same picture, say for a new overlay or an exposure, reuses the textures.
    if (!(p.picture_uploaded && p.picture_id == picture->id)) {
      if (!p.planes[0] || p.plane_width != w || p.plane_height != h) {
        gl.glDeleteTextures(3, p.planes);
        p.planes[0] = make_texture(GL_R8, w, h);
        p.planes[1] = make_texture(GL_R8, cw, ch);
        p.planes[2] = make_texture(GL_R8, cw, ch);
        p.plane_width = w;
        p.plane_height = h;
      }
      const uint8_t* at = picture->data.data();
      const uint32_t sizes[3][2] = {{w, h}, {cw, ch}, {cw, ch}};
      for (int i = 0; i < 3; ++i) {
        gl.glBindTexture(GL_TEXTURE_2D, p.planes[i]);
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(sizes[i][0]), GLsizei(sizes[i][1]), GL_RED, GL_UNSIGNED_BYTE,
                           at);
        // The planes lie back to back, Y, Cb, Cr; in the 5x3 case they start at bytes 0, 15 and
        // 21.
        at += uint64_t(sizes[i][0]) * sizes[i][1];
      }
      p.picture_uploaded = true;
      p.picture_id = picture->id;
    }
    gl.glUseProgram(p.picture_program);
    auto corners = picture_corners(w, h, W, H);
    gl.glUniform4fv(p.picture_corners, 1, corners.data());
    auto rows = colour_rows(picture->matrix, picture->full_range);
    for (int i = 0; i < 3; ++i) gl.glUniform4fv(p.rows[i], 1, rows.data() + 4 * i);
    for (int i = 0; i < 3; ++i) {
      gl.glActiveTexture(GL_TEXTURE0 + i);
      gl.glBindTexture(GL_TEXTURE_2D, p.planes[i]);
    }
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Back to unit 0, which the overlay's upload and the next frame's uploads bind on.
    gl.glActiveTexture(GL_TEXTURE0);
  }
  if (overlay && overlay->width && overlay->height) {
    if (!(p.overlay_uploaded && p.overlay_id == overlay->id)) {
      if (!p.quad || p.quad_width != overlay->width || p.quad_height != overlay->height) {
        if (p.quad) gl.glDeleteTextures(1, &p.quad);
        p.quad = make_texture(GL_RGBA8, overlay->width, overlay->height);
        p.quad_width = overlay->width;
        p.quad_height = overlay->height;
      }
      gl.glBindTexture(GL_TEXTURE_2D, p.quad);
      // Fills the texture at the overlay's own pixel size; the rectangle it is drawn into comes
      // from `rect` and `scale`, and linear filtering evens out a difference.
      gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(overlay->width), GLsizei(overlay->height), GL_RGBA,
                         GL_UNSIGNED_BYTE, overlay->pixels.data());
      p.overlay_uploaded = true;
      p.overlay_id = overlay->id;
    }
    gl.glUseProgram(p.over_program);
    auto corners = overlay_corners(overlay->rect, scale, W, H);
    gl.glUniform4fv(p.over_corners, 1, corners.data());
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, p.quad);
    gl.glEnable(GL_BLEND);
    // For premultiplied colours the source counts in full: half-transparent white is stored as 128
    // and adds 128 over black. GL_SRC_ALPHA would apply alpha twice and give about 64.
    gl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.glDisable(GL_BLEND);
  }
  gl.glUseProgram(0);
  gl.glBindVertexArray(0);
  // Before the swap, so a frame with a GL error isn't presented.
  check_gl("drawing");
  // The GPU may still be working here; compose_seconds covers issuing the commands, not their
  // completion.
  auto t1 = std::chrono::steady_clock::now();
  if (!egl_api().eglSwapBuffers(p.egl, p.surface)) throw egl_error("eglSwapBuffers");
  auto t2 = std::chrono::steady_clock::now();
  p.times.frames += 1;
  p.times.compose_seconds += std::chrono::duration<double>(t1 - t0).count();
  p.times.swap_seconds += std::chrono::duration<double>(t2 - t1).count();
}

DrawTimes presenter_draw_times(const Presenter& p) { return p.times; }

// Deleting needs the full class, which is defined only in this source. Null is fine and does
// nothing.
void destroy_presenter(Presenter* presenter) noexcept { delete presenter; }

}  // namespace larkspool::desktop
