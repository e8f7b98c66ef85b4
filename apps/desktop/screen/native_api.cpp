/*
 * Opens the graphics and window libraries with dlopen and fills one table of function pointers for
 * each. The table getters go through load, which keeps a finished table in a static slot under
 * that slot's mutex, so later calls only take the lock and return it. A table is published only
 * when its required symbols were all found. The Wayland libraries get no table: symbol_of keeps
 * just the handle and looks up one name per call.
 */
#include "apps/desktop/screen/native_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "core/error.h"

namespace larkspool::desktop {
namespace {

// Opens the first name that loads; the handle is kept for good.
void* open_library(std::initializer_list<const char*> names, std::string& why) {
  for (const char* n : names) {
    // RTLD_NOW makes a library with unresolved symbols fail here rather than at a later call, and
    // RTLD_LOCAL keeps its symbols out of the global scope. When no name loads, `why` holds the
    // last one's message.
    if (void* h = dlopen(n, RTLD_NOW | RTLD_LOCAL)) return h;
    const char* e = dlerror();
    why = e ? e : n;
  }
  return nullptr;
}

// One library's slot; `api` stays null until a load has fully succeeded, and is read and written
// under `mutex`.
template <class Api>
struct Loaded {
  std::mutex mutex;
  Api* api = nullptr;
};

// `fill` looks every function up; a missing one fails the load.
template <class Api, class Fill>
const Api& load(Loaded<Api>& slot, const char* label, std::initializer_list<const char*> names, Fill fill) {
  std::lock_guard lock(slot.mutex);
  if (slot.api) return *slot.api;
  std::string why;
  void* h = open_library(names, why);
  if (!h) throw larkspool::Error(why).context(label);
  auto* api = new Api;
  // Casts the address to the type of the table's own member. It captures `why` by reference, so
  // the copy handed to `fill` reports here too; with several symbols missing, the last one is
  // named.
  auto sym = [&](auto& fn, const char* name, bool required = true) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
    if (!fn && required) why = std::string("no symbol ") + name;
  };
  // A first name that failed before the second loaded has left its message in `why`; kept, it
  // would read as a missing symbol below.
  why.clear();
  fill(*api, sym);
  if (!why.empty()) {
    // The slot is still null here, so the next caller starts over with a fresh handle.
    delete api;
    dlclose(h);
    throw larkspool::Error(why).context(label);
  }
  slot.api = api;  // kept until the process ends
  return *api;
}

// Both expect the enclosing lambda to name its parameters `a` and `sym`.
#define SYM(name) sym(a.name, #name)
#define SYM_OPTIONAL(name) sym(a.name, #name, false)

}  // namespace

const X11Api& x11_api() {
  static Loaded<X11Api> slot;
  return load(slot, "libX11", {"libX11.so.6", "libX11.so"}, [](X11Api& a, auto sym) {
    SYM(XOpenDisplay);
    SYM(XCloseDisplay);
    SYM(XDefaultScreen);
    SYM(XDefaultVisual);
    SYM(XDefaultDepth);
    SYM(XVisualIDFromVisual);
    SYM(XCreateColormap);
    SYM(XFreeColormap);
    SYM(XCreateWindow);
    SYM(XDestroyWindow);
    SYM(XMapWindow);
    SYM(XMoveResizeWindow);
    SYM(XSync);
    SYM(XFlush);
    SYM(XSetErrorHandler);
    SYM(XPending);
    SYM(XNextEvent);
    SYM(XSetWindowBackgroundPixmap);
  });
}

const XfixesApi& xfixes_api() {
  static Loaded<XfixesApi> slot;
  return load(slot, "libXfixes", {"libXfixes.so.3", "libXfixes.so"}, [](XfixesApi& a, auto sym) {
    SYM(XFixesCreateRegion);
    SYM(XFixesSetWindowShapeRegion);
    SYM(XFixesDestroyRegion);
  });
}

const EglApi& egl_api() {
  static Loaded<EglApi> slot;
  return load(slot, "libEGL", {"libEGL.so.1", "libEGL.so"}, [](EglApi& a, auto sym) {
    SYM(eglGetDisplay);
    // Stays null where the library lacks it; make_gpu tests it and falls back to eglGetDisplay.
    SYM_OPTIONAL(eglGetPlatformDisplay);
    SYM(eglInitialize);
    SYM(eglTerminate);
    SYM(eglBindAPI);
    SYM(eglChooseConfig);
    SYM(eglGetConfigAttrib);
    SYM(eglCreateWindowSurface);
    SYM(eglDestroySurface);
    SYM(eglCreateContext);
    SYM(eglDestroyContext);
    SYM(eglMakeCurrent);
    SYM(eglSwapBuffers);
    SYM(eglSwapInterval);
    SYM(eglGetError);
    SYM(eglReleaseThread);
  });
}

const GlesApi& gles_api() {
  static Loaded<GlesApi> slot;
  return load(slot, "libGLESv2", {"libGLESv2.so.2", "libGLESv2.so"}, [](GlesApi& a, auto sym) {
    SYM(glGetError);
    SYM(glGetString);
    SYM(glCreateShader);
    SYM(glShaderSource);
    SYM(glCompileShader);
    SYM(glGetShaderiv);
    SYM(glGetShaderInfoLog);
    SYM(glDeleteShader);
    SYM(glCreateProgram);
    SYM(glAttachShader);
    SYM(glLinkProgram);
    SYM(glGetProgramiv);
    SYM(glGetProgramInfoLog);
    SYM(glDeleteProgram);
    SYM(glUseProgram);
    SYM(glGetUniformLocation);
    SYM(glUniform1i);
    SYM(glUniform4fv);
    SYM(glGenTextures);
    SYM(glDeleteTextures);
    SYM(glBindTexture);
    SYM(glActiveTexture);
    SYM(glTexParameteri);
    SYM(glTexStorage2D);
    SYM(glTexSubImage2D);
    SYM(glPixelStorei);
    SYM(glGenVertexArrays);
    SYM(glBindVertexArray);
    SYM(glDeleteVertexArrays);
    SYM(glViewport);
    SYM(glClearColor);
    SYM(glClear);
    SYM(glEnable);
    SYM(glDisable);
    SYM(glBlendFunc);
    SYM(glDrawArrays);
  });
}

const VulkanLoaderApi& vulkan_loader_api() {
  static Loaded<VulkanLoaderApi> slot;
  return load(slot, "libvulkan", {"libvulkan.so.1", "libvulkan.so"},
              [](VulkanLoaderApi& a, auto sym) { SYM(vkGetInstanceProcAddr); });
}

namespace {
// The caller's static `handle` is set once under `m` and not closed, even when a symbol is
// missing, so pointers handed out earlier stay valid. A failed open leaves it null and the next
// call tries again.
void* symbol_of(std::mutex& m, void*& handle, std::initializer_list<const char*> names, const char* name,
                std::string* why) {
  std::lock_guard lock(m);
  std::string w;
  if (!handle) handle = open_library(names, w);
  if (!handle) {
    if (why) *why = w;
    return nullptr;
  }
  void* s = dlsym(handle, name);
  if (!s && why) *why = std::string("no symbol ") + name;
  return s;
}
}  // namespace

void* wayland_client_symbol(const char* name, std::string* why) {
  static std::mutex m;
  static void* handle = nullptr;
  return symbol_of(m, handle, {"libwayland-client.so.0", "libwayland-client.so"}, name, why);
}

void* wayland_egl_symbol(const char* name, std::string* why) {
  static std::mutex m;
  static void* handle = nullptr;
  return symbol_of(m, handle, {"libwayland-egl.so.1", "libwayland-egl.so"}, name, why);
}

}  // namespace larkspool::desktop
