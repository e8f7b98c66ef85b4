// What the Vulkan surface is configured with, from what it offers, as a table.
#include <gtest/gtest.h>

#include "apps/desktop/screen/messages.h"
#include "apps/desktop/screen/vulkan_screen.h"
#include "core/error.h"

namespace larkspool::desktop {
namespace {

constexpr VkColorSpaceKHR kSrgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;

// Only the first format counts: in the third case it is already UNORM, so the sRGB one after it is
// ignored. An sRGB format is swapped for its UNORM twin, as Vulkan would otherwise encode the
// written values once more. Present modes rank immediate, mailbox, then FIFO, whatever order they
// are offered in, and relaxed FIFO is passed over.
TEST(SurfaceChoice, TheFirstFormatUnormTheQuickestPresentModeOpaqueAlphaWhenOffered) {
  struct Case {
    const char* name;
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> modes;
    // A mask of everything offered, while the choice must be a single bit: without opaque,
    // post-multiplied wins over inherit in the second case.
    VkCompositeAlphaFlagsKHR alphas;
    VkFormat format;
    VkPresentModeKHR mode;
    VkCompositeAlphaFlagBitsKHR alpha;
  } cases[] = {
      {"sRGB BGRA first",
       {{VK_FORMAT_B8G8R8A8_SRGB, kSrgb}, {VK_FORMAT_R8G8B8A8_UNORM, kSrgb}},
       {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR},
       VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR | VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
       VK_FORMAT_B8G8R8A8_UNORM,
       VK_PRESENT_MODE_IMMEDIATE_KHR,
       VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
      {"sRGB RGBA, mailbox",
       {{VK_FORMAT_R8G8B8A8_SRGB, kSrgb}},
       {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
       VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR | VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
       VK_FORMAT_R8G8B8A8_UNORM,
       VK_PRESENT_MODE_MAILBOX_KHR,
       VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR},
      {"unorm stays, fifo",
       {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, kSrgb}, {VK_FORMAT_B8G8R8A8_SRGB, kSrgb}},
       {VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR},
       VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
       VK_FORMAT_A2B10G10R10_UNORM_PACK32,
       VK_PRESENT_MODE_FIFO_KHR,
       VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR},
      {"compressed sRGB",
       {{VK_FORMAT_ASTC_6x5_SRGB_BLOCK, kSrgb}},
       {VK_PRESENT_MODE_IMMEDIATE_KHR},
       VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR,
       VK_FORMAT_ASTC_6x5_UNORM_BLOCK,
       VK_PRESENT_MODE_IMMEDIATE_KHR,
       VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
  };
  for (const Case& c : cases) {
    SurfaceChoice got = choose_surface(c.formats, c.modes, c.alphas);
    EXPECT_EQ(got.format.format, c.format) << c.name;
    // Only the format is replaced; the colour space stays the one offered with it, since the two
    // are valid only as a pair.
    EXPECT_EQ(got.format.colorSpace, c.formats.front().colorSpace) << c.name;
    EXPECT_EQ(got.present_mode, c.mode) << c.name;
    EXPECT_EQ(got.alpha, c.alpha) << c.name;
  }
}

TEST(SurfaceChoice, ASurfaceWithoutAFormatOrAPresentModeHasNoSurfaceFormat) {
  const std::vector<VkSurfaceFormatKHR> formats = {{VK_FORMAT_B8G8R8A8_UNORM, kSrgb}};
  const std::vector<VkPresentModeKHR> modes = {VK_PRESENT_MODE_FIFO_KHR};
  // Each pair leaves one list empty and the other usable, so either lack alone must be enough to
  // throw.
  for (auto [f, m] :
       {std::pair{std::vector<VkSurfaceFormatKHR>{}, modes}, std::pair{formats, std::vector<VkPresentModeKHR>{}}}) {
    // The exception is caught by hand because its message is checked as well as its type.
    try {
      choose_surface(f, m, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
      // Reached only when nothing was thrown; it records the failure without ending the test, so
      // the other pair still runs.
      ADD_FAILURE() << "a choice from " << f.size() << " formats and " << m.size() << " modes";
    } catch (const larkspool::Error& e) {
      EXPECT_EQ(e.message(), larkspool::screen_texts::no_surface_format);
    }
  }
}

}  // namespace
}  // namespace larkspool::desktop
