#pragma once
// libX11, libXfixes, libvulkan, libEGL, libGLESv2 and libwayland-client, loaded at run time:
// the program starts on a system without them and only the screen fails (without libvulkan,
// the screen draws with OpenGL ES). What it guarantees:
//   - A library that loaded stays loaded with all its functions until the process ends; a
//     failed load is tried again by the next caller.
//   - A failure is an Error named for the library ("libX11") over the loader's message.
//   - Only the headers' types and constants are used; no function of these libraries is
//     linked.
#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include <string>

namespace larkspool::desktop {

#define LARKSPOOL_FN(name) decltype(&::name) name = nullptr

struct X11Api {
  LARKSPOOL_FN(XOpenDisplay);
  LARKSPOOL_FN(XCloseDisplay);
  LARKSPOOL_FN(XDefaultScreen);
  LARKSPOOL_FN(XDefaultVisual);
  LARKSPOOL_FN(XDefaultDepth);
  LARKSPOOL_FN(XVisualIDFromVisual);
  LARKSPOOL_FN(XCreateColormap);
  LARKSPOOL_FN(XFreeColormap);
  LARKSPOOL_FN(XCreateWindow);
  LARKSPOOL_FN(XDestroyWindow);
  LARKSPOOL_FN(XMapWindow);
  LARKSPOOL_FN(XMoveResizeWindow);
  LARKSPOOL_FN(XSync);
  LARKSPOOL_FN(XFlush);
  LARKSPOOL_FN(XSetErrorHandler);
  LARKSPOOL_FN(XPending);
  LARKSPOOL_FN(XNextEvent);
  LARKSPOOL_FN(XSetWindowBackgroundPixmap);
};

struct XfixesApi {
  LARKSPOOL_FN(XFixesCreateRegion);
  LARKSPOOL_FN(XFixesSetWindowShapeRegion);
  LARKSPOOL_FN(XFixesDestroyRegion);
};

struct EglApi {
  LARKSPOOL_FN(eglGetDisplay);
  LARKSPOOL_FN(eglGetPlatformDisplay);  // EGL 1.5; may be missing
  LARKSPOOL_FN(eglInitialize);
  LARKSPOOL_FN(eglTerminate);
  LARKSPOOL_FN(eglBindAPI);
  LARKSPOOL_FN(eglChooseConfig);
  LARKSPOOL_FN(eglGetConfigAttrib);
  LARKSPOOL_FN(eglCreateWindowSurface);
  LARKSPOOL_FN(eglDestroySurface);
  LARKSPOOL_FN(eglCreateContext);
  LARKSPOOL_FN(eglDestroyContext);
  LARKSPOOL_FN(eglMakeCurrent);
  LARKSPOOL_FN(eglSwapBuffers);
  LARKSPOOL_FN(eglSwapInterval);
  LARKSPOOL_FN(eglGetError);
  LARKSPOOL_FN(eglReleaseThread);
};

struct GlesApi {
  LARKSPOOL_FN(glGetError);
  LARKSPOOL_FN(glGetString);
  LARKSPOOL_FN(glCreateShader);
  LARKSPOOL_FN(glShaderSource);
  LARKSPOOL_FN(glCompileShader);
  LARKSPOOL_FN(glGetShaderiv);
  LARKSPOOL_FN(glGetShaderInfoLog);
  LARKSPOOL_FN(glDeleteShader);
  LARKSPOOL_FN(glCreateProgram);
  LARKSPOOL_FN(glAttachShader);
  LARKSPOOL_FN(glLinkProgram);
  LARKSPOOL_FN(glGetProgramiv);
  LARKSPOOL_FN(glGetProgramInfoLog);
  LARKSPOOL_FN(glDeleteProgram);
  LARKSPOOL_FN(glUseProgram);
  LARKSPOOL_FN(glGetUniformLocation);
  LARKSPOOL_FN(glUniform1i);
  LARKSPOOL_FN(glUniform4fv);
  LARKSPOOL_FN(glGenTextures);
  LARKSPOOL_FN(glDeleteTextures);
  LARKSPOOL_FN(glBindTexture);
  LARKSPOOL_FN(glActiveTexture);
  LARKSPOOL_FN(glTexParameteri);
  LARKSPOOL_FN(glTexStorage2D);
  LARKSPOOL_FN(glTexSubImage2D);
  LARKSPOOL_FN(glPixelStorei);
  LARKSPOOL_FN(glGenVertexArrays);
  LARKSPOOL_FN(glBindVertexArray);
  LARKSPOOL_FN(glDeleteVertexArrays);
  LARKSPOOL_FN(glViewport);
  LARKSPOOL_FN(glClearColor);
  LARKSPOOL_FN(glClear);
  LARKSPOOL_FN(glEnable);
  LARKSPOOL_FN(glDisable);
  LARKSPOOL_FN(glBlendFunc);
  LARKSPOOL_FN(glDrawArrays);
};

// The Vulkan loader's one entry point; every other function is looked up through it.
struct VulkanLoaderApi {
  PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
};

#undef LARKSPOOL_FN

// Each loads its library at the first call that finds it (throws the library's error).
const X11Api& x11_api();
const XfixesApi& xfixes_api();
const EglApi& egl_api();
const GlesApi& gles_api();
const VulkanLoaderApi& vulkan_loader_api();

// A symbol of libwayland-client or libwayland-egl, loading the library first; null when
// the library or the symbol is missing (`why` then holds the loader's message).
void* wayland_client_symbol(const char* name, std::string* why);
void* wayland_egl_symbol(const char* name, std::string* why);

}  // namespace larkspool::desktop
