#pragma once
// The presenter's Vulkan back end, tried before OpenGL ES: an instance with only the surface
// extensions the native surface needs, its surface, the first adapter that can present to
// it, a device and queue, the swapchain, and the compose step in Vulkan with the same
// arithmetic as the OpenGL ES one (compose.h) and SPIR-V made at build time from the same
// shader sources. What it guarantees:
//   - libvulkan is loaded at run time (native_api.h); without it, or without a driver,
//     `open_vulkan` fails like any other step and the caller goes on to OpenGL ES.
//   - A surface that offers no format or no present mode is "no surface format".
//   - One frame is in flight at a time: a draw waits for the one before, so its uploads and
//     uniforms are never read by an earlier frame.
#include <cstdint>
#include <memory>
#include <vector>

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include "apps/desktop/screen/draw_times.h"
#include "apps/desktop/screen/screen.h"

struct wl_display;
struct wl_surface;

namespace larkspool::desktop {

// The native surface to draw into: an Xlib display and window, or a Wayland display and
// surface.
struct VulkanTarget {
  void* x11_display = nullptr;  // Display*
  unsigned long x11_window = 0;
  wl_display* wayland_display = nullptr;
  wl_surface* wayland_surface = nullptr;
};

class VulkanScreen;
struct VulkanScreenDeleter {
  void operator()(VulkanScreen* s) const noexcept;
};
using VulkanScreenPtr = std::unique_ptr<VulkanScreen, VulkanScreenDeleter>;

// Instance, surface, adapter, device and queue. Throws the failed step's error; what was
// made is torn down.
VulkanScreenPtr open_vulkan(const VulkanTarget& target);

// Configures the surface at width x height device pixels (as `choose_surface` says) and
// makes the compose step's pipelines. Throws "no surface format".
void configure_vulkan(VulkanScreen& screen, uint32_t width, uint32_t height);

// Draws one frame and presents it, as the OpenGL ES path does; an image that can't be had
// skips the frame (after reconfiguring an out-of-date surface). Throws on a device failure.
void draw_vulkan(VulkanScreen& screen, uint32_t width, uint32_t height, const larkspool::DecodedPicture* picture,
                 const ScreenOverlay* overlay, double scale, DrawTimes& times);

// What a surface is configured with, from what it offers: the first format made non-sRGB;
// Immediate, else Mailbox, else Fifo; Opaque alpha, else the first one offered. Throws "no
// surface format" when it offers no format or no present mode.
struct SurfaceChoice {
  VkSurfaceFormatKHR format{};
  VkPresentModeKHR present_mode = VK_PRESENT_MODE_FIFO_KHR;
  VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
};
SurfaceChoice choose_surface(const std::vector<VkSurfaceFormatKHR>& formats,
                             const std::vector<VkPresentModeKHR>& present_modes, VkCompositeAlphaFlagsKHR alphas);

// The unorm form of an sRGB format; any other format as it is.
VkFormat without_srgb(VkFormat format);

}  // namespace larkspool::desktop
