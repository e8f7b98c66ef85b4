/*
 * Draws a decoded Y, Cb and Cr picture, with an optional overlay blended on top, into an X11 or
 * Wayland surface through Vulkan. open_vulkan must come first: it loads the functions and makes
 * the instance, surface and device. configure_vulkan then chooses the surface format and builds
 * the render pass, pipelines and swapchain, and draw_vulkan uploads what changed, records one
 * command buffer and presents it. All three work on one VulkanScreen, which holds the handles and
 * releases them in its destructor. Failed Vulkan calls are thrown as Error, while an outdated
 * swapchain or a late image only costs a frame.
 */
#include "apps/desktop/screen/vulkan_screen.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "apps/desktop/screen/compose.h"
#include "apps/desktop/screen/messages.h"
#include "apps/desktop/screen/native_api.h"
#include "core/error.h"
// After the headers above: vulkan_xlib.h needs Xlib's types (native_api.h brings them).
#include <vulkan/vulkan_wayland.h>
#include <vulkan/vulkan_xlib.h>

#include "shaders/spirv_fs_over.h"
#include "shaders/spirv_fs_picture.h"
#include "shaders/spirv_vs_over.h"
#include "shaders/spirv_vs_picture.h"

// Vulkan's structures are made with their type and the rest zeroed: `Info{TYPE}`.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace larkspool::desktop {
namespace texts = larkspool::screen_texts;

namespace {

// Functions that can be looked up before an instance exists. Each of the three lists is expanded
// twice, once to declare a pointer in Vk and once in open_vulkan to load it, so a function added
// to a list is declared and loaded together.
#define LARKSPOOL_VK_GLOBAL(X) X(vkCreateInstance)

// Functions looked up with the instance. A missing one makes open_vulkan throw, so a name belongs
// here only if both X11 and Wayland surfaces can do without anything more than VK_KHR_surface for
// it.
#define LARKSPOOL_VK_INSTANCE(X)                                                                                   \
  X(vkDestroyInstance)                                                                                             \
  X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceQueueFamilyProperties) X(vkGetPhysicalDeviceMemoryProperties) \
      X(vkEnumerateDeviceExtensionProperties) X(vkCreateDevice) X(vkGetDeviceProcAddr) X(vkDestroySurfaceKHR)      \
          X(vkGetPhysicalDeviceSurfaceSupportKHR) X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)                     \
              X(vkGetPhysicalDeviceSurfaceFormatsKHR) X(vkGetPhysicalDeviceSurfacePresentModesKHR)

// Functions looked up with vkGetDeviceProcAddr once the device exists. The swapchain calls among
// them need VK_KHR_swapchain, which open_vulkan enables on the device before it loads this list.
#define LARKSPOOL_VK_DEVICE(X)                                                                                         \
  X(vkDestroyDevice)                                                                                                   \
  X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR)  \
      X(vkAcquireNextImageKHR) X(vkQueuePresentKHR) X(vkQueueSubmit) X(vkCreateImageView) X(vkDestroyImageView)        \
          X(vkCreateImage) X(vkDestroyImage) X(vkGetImageMemoryRequirements) X(vkAllocateMemory) X(vkFreeMemory)       \
              X(vkBindImageMemory) X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements)               \
                  X(vkBindBufferMemory) X(vkMapMemory) X(vkCreateSampler) X(vkDestroySampler) X(vkCreateShaderModule)  \
                      X(vkDestroyShaderModule) X(vkCreateDescriptorSetLayout) X(vkDestroyDescriptorSetLayout)          \
                          X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(vkCreateRenderPass)                   \
                              X(vkDestroyRenderPass) X(vkCreateGraphicsPipelines) X(vkDestroyPipeline)                 \
                                  X(vkCreateFramebuffer) X(vkDestroyFramebuffer) X(vkCreateDescriptorPool)             \
                                      X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets) \
                                          X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers)   \
                                              X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkResetCommandBuffer)    \
                                                  X(vkCmdPipelineBarrier) X(vkCmdCopyBufferToImage)                    \
                                                      X(vkCmdBeginRenderPass) X(vkCmdEndRenderPass)                    \
                                                          X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets)              \
                                                              X(vkCmdSetViewport) X(vkCmdSetScissor) X(vkCmdDraw)      \
                                                                  X(vkCreateSemaphore) X(vkDestroySemaphore)           \
                                                                      X(vkCreateFence) X(vkDestroyFence)               \
                                                                          X(vkWaitForFences) X(vkResetFences)

// The Vulkan entry points as members named like the functions, so that calls read
// `s.vk.vkCreateImage(...)` and go through pointers found at run time. Each stays null until
// open_vulkan has loaded it.
struct Vk {
#define LARKSPOOL_VK_DECLARE(name) PFN_##name name = nullptr;
  LARKSPOOL_VK_GLOBAL(LARKSPOOL_VK_DECLARE)
  LARKSPOOL_VK_INSTANCE(LARKSPOOL_VK_DECLARE)
  LARKSPOOL_VK_DEVICE(LARKSPOOL_VK_DECLARE)
#undef LARKSPOOL_VK_DECLARE
  PFN_vkCreateXlibSurfaceKHR vkCreateXlibSurfaceKHR = nullptr;
  // The two surface makers stand outside the lists because open_vulkan looks up just the one its
  // target needs; the other stays null. In the instance list, the extension that was not enabled
  // would make the lookup throw.
  PFN_vkCreateWaylandSurfaceKHR vkCreateWaylandSurfaceKHR = nullptr;
};

// The constant's own name for an error message, or null for a code not in the list; vk_error then
// prints the number. The `#name` in the macro turns the argument into text unexpanded, so the text
// matches the spelling in the list.
const char* result_name(VkResult r) {
  switch (r) {
#define LARKSPOOL_VK_RESULT(name) \
  case name:                      \
    return #name;
    LARKSPOOL_VK_RESULT(VK_NOT_READY)
    LARKSPOOL_VK_RESULT(VK_TIMEOUT) LARKSPOOL_VK_RESULT(VK_INCOMPLETE) LARKSPOOL_VK_RESULT(VK_ERROR_OUT_OF_HOST_MEMORY)
        LARKSPOOL_VK_RESULT(VK_ERROR_OUT_OF_DEVICE_MEMORY) LARKSPOOL_VK_RESULT(VK_ERROR_INITIALIZATION_FAILED)
            LARKSPOOL_VK_RESULT(VK_ERROR_DEVICE_LOST) LARKSPOOL_VK_RESULT(VK_ERROR_MEMORY_MAP_FAILED)
                LARKSPOOL_VK_RESULT(VK_ERROR_LAYER_NOT_PRESENT) LARKSPOOL_VK_RESULT(VK_ERROR_EXTENSION_NOT_PRESENT)
                    LARKSPOOL_VK_RESULT(VK_ERROR_FEATURE_NOT_PRESENT) LARKSPOOL_VK_RESULT(VK_ERROR_INCOMPATIBLE_DRIVER)
                        LARKSPOOL_VK_RESULT(VK_ERROR_TOO_MANY_OBJECTS)
                            LARKSPOOL_VK_RESULT(VK_ERROR_FORMAT_NOT_SUPPORTED)
                                LARKSPOOL_VK_RESULT(VK_ERROR_SURFACE_LOST_KHR)
                                    LARKSPOOL_VK_RESULT(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
                                        LARKSPOOL_VK_RESULT(VK_SUBOPTIMAL_KHR)
                                            LARKSPOOL_VK_RESULT(VK_ERROR_OUT_OF_DATE_KHR)
#undef LARKSPOOL_VK_RESULT
                                                default : return nullptr;
  }
}

// Builds the error without throwing it, so that draw_vulkan can sort out the results it tolerates
// first and throw the rest itself.
Error vk_error(const char* call, VkResult r) {
  const char* name = result_name(r);
  return Error(std::string(call) + " failed with " + (name ? name : "VkResult " + std::to_string(int(r))));
}

// Throws on everything but VK_SUCCESS, including positive codes such as VK_SUBOPTIMAL_KHR or
// VK_TIMEOUT. A call for which such a code is acceptable has to test for it before coming here, as
// the acquire and the present in draw_vulkan do.
void check(VkResult r, const char* call) {
  if (r != VK_SUCCESS) throw vk_error(call, r);
}

// Vulkan's two-step listing: the first call of `f` asks for the count, the second fills that many
// entries. The result codes are not looked at, so callers judge by the list, where an empty one
// means nothing was offered.
template <class T, class F>
std::vector<T> listed(F f) {
  uint32_t n = 0;
  f(&n, nullptr);
  std::vector<T> out(n);
  if (n) f(&n, out.data());
  // The second call writes back how many entries it filled. If 4 were announced and 3 came, the
  // vector shrinks to 3 and no zeroed entry is taken for a real one.
  out.resize(n);
  return out;
}

// Plain handles with no destructor: a copy names the same Vulkan objects. VulkanScreen::drop
// releases them, and it must be called once per buffer made, not once per copy.
struct Buffer {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  void* mapped = nullptr;  // host-visible and coherent, mapped for good
  // The size asked for, not the possibly larger size of the allocation. staging_for compares
  // against it, and update_set uses it as the range the shader may read.
  VkDeviceSize size = 0;
};

// A texture with its memory and view, released by VulkanScreen::drop under the same rule as
// Buffer. A null `image` means it has yet to be made.
struct Image {
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
};

// Acquiring waits this long for an image at most; then the frame is skipped.
constexpr uint64_t kAcquireNanoseconds = 1'000'000'000;

}  // namespace

// Everything one surface needs. open_vulkan fills the first group of fields, configure_vulkan the
// rest, and the textures and staging buffers come with the first draw that needs them. Nothing
// here locks, so calls on one screen must not overlap.
class VulkanScreen {
public:
  Vk vk;
  VkInstance instance = VK_NULL_HANDLE;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  VkPhysicalDevice adapter = VK_NULL_HANDLE;
  // The family found to both draw and present. The device's single queue and the command pool come
  // from it, which is why images never change owner between queue families.
  uint32_t queue_family = 0;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  VkPhysicalDeviceMemoryProperties memory{};
  // The surface configuration: the choice, the size asked for, and the swapchain made for it.
  SurfaceChoice choice;
  // The size last asked for, which draw_vulkan compares with each new request. It can differ from
  // `extent` when the surface dictates its own size; comparing with `extent` instead would then
  // remake the swapchain on every draw.
  uint32_t width = 0, height = 0;
  bool stale = false;  // out of date or lost at the last present: made again at the next draw
  VkSwapchainKHR swapchain = VK_NULL_HANDLE;
  // The swapchain's real size in pixels, used for framebuffers, render area, viewport and scissor.
  VkExtent2D extent{};
  // Views, framebuffers and `rendered` run in parallel, one entry per swapchain image, and are
  // indexed by the number the acquire returns. They are made and dropped together with the
  // swapchain.
  std::vector<VkImageView> views;
  std::vector<VkFramebuffer> framebuffers;
  std::vector<VkSemaphore> rendered;  // one per image: a present may still wait on the last
  // The compose step.
  VkRenderPass pass = VK_NULL_HANDLE;
  // Each pair is one for the picture and one for the overlay. The layouts fix the binding numbers,
  // which the shaders and the update_set calls have to match.
  VkDescriptorSetLayout picture_layout = VK_NULL_HANDLE, over_layout = VK_NULL_HANDLE;
  VkPipelineLayout picture_pipeline_layout = VK_NULL_HANDLE, over_pipeline_layout = VK_NULL_HANDLE;
  VkPipeline picture_pipeline = VK_NULL_HANDLE, over_pipeline = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet picture_set = VK_NULL_HANDLE, over_set = VK_NULL_HANDLE;
  // Mapped memory that the CPU rewrites for each draw that has the matching layer. It may only be
  // written once the last frame's fence has signalled, because the GPU reads the same bytes.
  Buffer picture_uniforms, box_uniforms;
  // The Y, Cb and Cr textures in that order, kept as long as the picture size stays the same.
  Image planes[3];
  uint32_t plane_width = 0, plane_height = 0;
  Buffer picture_staging;
  // Together with `picture_id` this tells whether the planes already hold the picture asked for.
  // Drawing the same picture again, for example after a resize, then needs no copy.
  bool picture_uploaded = false;
  uint64_t picture_id = 0;
  Image quad;
  uint32_t quad_width = 0, quad_height = 0;
  Buffer quad_staging;
  // The same pair for the overlay: an overlay with an unchanged id is not copied again.
  bool overlay_uploaded = false;
  uint64_t overlay_id = 0;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  // Signalled by the acquire and waited for by the submit. One is enough because the next acquire
  // comes after the fence, when the earlier wait on it is over.
  VkSemaphore acquired = VK_NULL_HANDLE;
  // Signalled when the GPU has finished the submitted frame. It guards the command buffer,
  // uniforms, staging buffers, descriptor sets and textures, which exist once and are reused by
  // each frame.
  VkFence done = VK_NULL_HANDLE;

  ~VulkanScreen();
  void drop_swapchain_images();
  void drop(Buffer& b);
  void drop(Image& i);
};

namespace {

// The index of the first memory type that the resource allows and that has all `wanted`
// properties. Bit i of `bits` stands for type i: with bits 0b110, type 0 is passed over even if
// its properties fit, and 1 and 2 are tried in turn.
uint32_t memory_type(const VulkanScreen& s, uint32_t bits, VkMemoryPropertyFlags wanted, bool required) {
  for (uint32_t i = 0; i < s.memory.memoryTypeCount; ++i)
    if ((bits & (1u << i)) && (s.memory.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
  // Where the properties are a mere preference, any allowed type will do. Textures take this way
  // when no device-local type fits; buffers may not, as memory that cannot be mapped would be no
  // use to the copies.
  if (!required)
    for (uint32_t i = 0; i < s.memory.memoryTypeCount; ++i)
      if (bits & (1u << i)) return i;
  throw Error("no Vulkan memory for the screen");
}

// Host-visible, coherent and mapped.
Buffer make_buffer(VulkanScreen& s, VkDeviceSize size, VkBufferUsageFlags usage) {
  // Buffer has no destructor, so everything up to the return runs inside the try, and a failing
  // step releases what the earlier ones made.
  Buffer b;
  b.size = size;
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  try {
    check(s.vk.vkCreateBuffer(s.device, &info, nullptr, &b.buffer), "vkCreateBuffer");
    VkMemoryRequirements needs;
    s.vk.vkGetBufferMemoryRequirements(s.device, b.buffer, &needs);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    alloc.memoryTypeIndex = memory_type(
        s, needs.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
    check(s.vk.vkAllocateMemory(s.device, &alloc, nullptr, &b.memory), "vkAllocateMemory");
    check(s.vk.vkBindBufferMemory(s.device, b.buffer, b.memory, 0), "vkBindBufferMemory");
    // Mapped once and left so until the memory is freed. As the memory is coherent, writes need no
    // flush; the queue submit makes them visible to the GPU.
    check(s.vk.vkMapMemory(s.device, b.memory, 0, VK_WHOLE_SIZE, 0, &b.mapped), "vkMapMemory");
  } catch (...) {
    s.drop(b);
    throw;
  }
  return b;
}

// A sampled 2D texture written by copies, one mip level.
Image make_image(VulkanScreen& s, VkFormat format, uint32_t w, uint32_t h) {
  Image i;
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  // Vulkan does not allow an extent of zero, so an empty side becomes one texel.
  info.extent = {std::max<uint32_t>(w, 1), std::max<uint32_t>(h, 1), 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  try {
    check(s.vk.vkCreateImage(s.device, &info, nullptr, &i.image), "vkCreateImage");
    VkMemoryRequirements needs;
    s.vk.vkGetImageMemoryRequirements(s.device, i.image, &needs);
    VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    alloc.allocationSize = needs.size;
    // Device-local memory is preferred for sampling speed, not required: the pixels arrive by a
    // copy from a staging buffer and the CPU never maps the image.
    alloc.memoryTypeIndex = memory_type(s, needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false);
    check(s.vk.vkAllocateMemory(s.device, &alloc, nullptr, &i.memory), "vkAllocateMemory");
    check(s.vk.vkBindImageMemory(s.device, i.image, i.memory, 0), "vkBindImageMemory");
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    // The view comes after the bind because Vulkan requires an image to have memory before a view
    // of it is made.
    view.image = i.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    check(s.vk.vkCreateImageView(s.device, &view, nullptr, &i.view), "vkCreateImageView");
  } catch (...) {
    s.drop(i);
    throw;
  }
  return i;
}

// Points a descriptor set at its resources: the views take bindings 0, 1, 2 and so on, the sampler
// and the uniform buffer the bindings given. The set must not be in use by the GPU, which holds
// because draw_vulkan waits for the fence first, and the update has to come before the set is
// bound in the command buffer.
void update_set(VulkanScreen& s, VkDescriptorSet set, std::initializer_list<VkImageView> views, uint32_t sampler_at,
                const Buffer& uniforms, uint32_t uniforms_at) {
  std::vector<VkDescriptorImageInfo> images;
  // All entries are in place before the loop below takes their addresses. Growing `images` while
  // writes already point into it could move the entries and leave those pointers dangling.
  for (VkImageView v : views) images.push_back({VK_NULL_HANDLE, v, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
  VkDescriptorImageInfo sampler{s.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
  VkDescriptorBufferInfo buffer{uniforms.buffer, 0, uniforms.size};
  std::vector<VkWriteDescriptorSet> writes;
  for (uint32_t i = 0; i < images.size(); ++i) {
    VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    w.dstSet = set;
    w.dstBinding = i;
    w.descriptorCount = 1;
    w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    w.pImageInfo = &images[i];
    writes.push_back(w);
  }
  VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  w.dstSet = set;
  w.dstBinding = sampler_at;
  w.descriptorCount = 1;
  w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
  w.pImageInfo = &sampler;
  writes.push_back(w);
  // The same structure is pushed again with only the fields that differ; push_back copied the
  // sampler's version, so it is not disturbed.
  w.dstBinding = uniforms_at;
  w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  w.pImageInfo = nullptr;
  w.pBufferInfo = &buffer;
  writes.push_back(w);
  s.vk.vkUpdateDescriptorSets(s.device, uint32_t(writes.size()), writes.data(), 0, nullptr);
}

VkDescriptorSetLayout make_set_layout(VulkanScreen& s, std::initializer_list<VkDescriptorSetLayoutBinding> bindings) {
  std::vector<VkDescriptorSetLayoutBinding> b(bindings);
  VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  info.bindingCount = uint32_t(b.size());
  info.pBindings = b.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  check(s.vk.vkCreateDescriptorSetLayout(s.device, &info, nullptr, &layout), "vkCreateDescriptorSetLayout");
  return layout;
}

// `bytes` is the size in bytes, as Vulkan wants it, and not the number of 32-bit words.
VkShaderModule make_module(VulkanScreen& s, const uint32_t* code, size_t bytes) {
  VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  info.codeSize = bytes;
  info.pCode = code;
  VkShaderModule m = VK_NULL_HANDLE;
  check(s.vk.vkCreateShaderModule(s.device, &info, nullptr, &m), "vkCreateShaderModule");
  return m;
}

// A quad drawn as a 4-vertex triangle strip, one colour target of the surface's format;
// `blend`: premultiplied alpha (one, one minus source alpha) for colour and alpha.
void make_pipeline(VulkanScreen& s, const uint32_t* vs, size_t vs_bytes, const uint32_t* fs, size_t fs_bytes,
                   VkDescriptorSetLayout set_layout, bool blend, VkPipelineLayout& layout, VkPipeline& pipeline) {
  // `layout` and `pipeline` are references to fields of the screen, so a layout made before a
  // later step throws is still released by the destructor.
  VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layout_info.setLayoutCount = 1;
  layout_info.pSetLayouts = &set_layout;
  check(s.vk.vkCreatePipelineLayout(s.device, &layout_info, nullptr, &layout), "vkCreatePipelineLayout");
  VkShaderModule modules[2] = {make_module(s, vs, vs_bytes), VK_NULL_HANDLE};
  try {
    modules[1] = make_module(s, fs, fs_bytes);
  } catch (...) {
    s.vk.vkDestroyShaderModule(s.device, modules[0], nullptr);
    throw;
  }
  VkPipelineShaderStageCreateInfo stages[2] = {{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO},
                                               {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO}};
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = modules[0];
  stages[0].pName = "main";
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = modules[1];
  stages[1].pName = "main";
  // No vertex buffers: the vertex shader gets only the vertex's number, 0 to 3, and its uniform
  // buffer to place the corners with. Moving or resizing the quad is therefore just a write to the
  // uniforms.
  VkPipelineVertexInputStateCreateInfo vertices{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
  VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
  VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;
  VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
  raster.polygonMode = VK_POLYGON_MODE_FILL;
  // With no culling, the winding of the quad does not matter, whichever way the corners run.
  raster.cullMode = VK_CULL_MODE_NONE;
  raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
  raster.lineWidth = 1;
  VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineColorBlendAttachmentState target{};
  target.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  // The source colour is added as it is, since it was already multiplied by its alpha. A channel
  // of 40 with alpha 51 over 100 gives 40 + 100 * (255 - 51) / 255 = 120. Without `blend` the
  // fragment simply replaces what is there.
  if (blend) {
    target.blendEnable = VK_TRUE;
    target.srcColorBlendFactor = target.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    target.dstColorBlendFactor = target.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    target.colorBlendOp = target.alphaBlendOp = VK_BLEND_OP_ADD;
  }
  VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
  blending.attachmentCount = 1;
  blending.pAttachments = &target;
  // Viewport and scissor are set while recording, so the pipelines outlive a change of size and
  // make_swapchain need not rebuild them.
  const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamic_states;
  VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &vertices;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &raster;
  info.pMultisampleState = &multisample;
  info.pColorBlendState = &blending;
  info.pDynamicState = &dynamic;
  info.layout = layout;
  info.renderPass = s.pass;
  VkResult r = s.vk.vkCreateGraphicsPipelines(s.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
  // The modules are not needed once the pipeline has been created. They are destroyed before the
  // result is checked, so that a failure does not leave them behind.
  s.vk.vkDestroyShaderModule(s.device, modules[0], nullptr);
  s.vk.vkDestroyShaderModule(s.device, modules[1], nullptr);
  check(r, "vkCreateGraphicsPipelines");
}

// Builds what does not depend on the size: render pass, pipelines, sampler, descriptor sets,
// uniforms and the objects for recording and waiting. It needs `choice` to be set, as the pass
// carries the surface's format. It fills the fields without releasing earlier values, so it is for
// one call per screen.
void make_composition(VulkanScreen& s) {
  VkAttachmentDescription target{};
  target.format = s.choice.format.format;
  target.samples = VK_SAMPLE_COUNT_1_BIT;
  // Clearing gives the black around the picture, and it also allows the initial layout to be
  // undefined: the image's old contents are never read.
  target.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
  target.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  target.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  target.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  target.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  // The pass itself leaves the image ready to be presented, so draw_vulkan records no barrier for
  // it.
  target.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
  VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &colour;
  // The image's move out of the presentation waits for the acquire (which the submit waits
  // for at this stage).
  VkSubpassDependency after_acquire{};
  after_acquire.srcSubpass = VK_SUBPASS_EXTERNAL;
  after_acquire.dstSubpass = 0;
  after_acquire.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  after_acquire.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  after_acquire.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  VkRenderPassCreateInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
  pass.attachmentCount = 1;
  pass.pAttachments = &target;
  pass.subpassCount = 1;
  pass.pSubpasses = &subpass;
  pass.dependencyCount = 1;
  pass.pDependencies = &after_acquire;
  check(s.vk.vkCreateRenderPass(s.device, &pass, nullptr, &s.pass), "vkCreateRenderPass");

  const VkShaderStageFlags fragment = VK_SHADER_STAGE_FRAGMENT_BIT, vertex = VK_SHADER_STAGE_VERTEX_BIT;
  // The uniform buffer is visible to both stages because it holds the corners for the quad and the
  // rows for the colour conversion. record_picture passes the same numbers, sampler at 3 and
  // uniforms at 4, to update_set.
  s.picture_layout = make_set_layout(s, {{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, fragment, nullptr},
                                         {1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, fragment, nullptr},
                                         {2, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, fragment, nullptr},
                                         {3, VK_DESCRIPTOR_TYPE_SAMPLER, 1, fragment, nullptr},
                                         {4, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vertex | fragment, nullptr}});
  s.over_layout = make_set_layout(s, {{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, fragment, nullptr},
                                      {1, VK_DESCRIPTOR_TYPE_SAMPLER, 1, fragment, nullptr},
                                      {2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, vertex, nullptr}});
  make_pipeline(s, spirv_vs_picture, sizeof spirv_vs_picture, spirv_fs_picture, sizeof spirv_fs_picture,
                s.picture_layout, false, s.picture_pipeline_layout, s.picture_pipeline);
  make_pipeline(s, spirv_vs_over, sizeof spirv_vs_over, spirv_fs_over, sizeof spirv_fs_over, s.over_layout, true,
                s.over_pipeline_layout, s.over_pipeline);

  // Linear filtering, no mipmaps, clamped to the edges: as the OpenGL ES textures.
  VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
  sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  sampler.maxAnisotropy = 1;
  sampler.minLod = 0;
  sampler.maxLod = 32;
  check(s.vk.vkCreateSampler(s.device, &sampler, nullptr, &s.sampler), "vkCreateSampler");

  // Exactly what the two sets use: 3 planes and 1 overlay make 4 images, and each set has one
  // sampler and one uniform buffer. A binding added to a layout has to be counted here too.
  const VkDescriptorPoolSize sizes[] = {
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 4}, {VK_DESCRIPTOR_TYPE_SAMPLER, 2}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2}};
  VkDescriptorPoolCreateInfo pool{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  pool.maxSets = 2;
  pool.poolSizeCount = 3;
  pool.pPoolSizes = sizes;
  check(s.vk.vkCreateDescriptorPool(s.device, &pool, nullptr, &s.pool), "vkCreateDescriptorPool");
  const VkDescriptorSetLayout layouts[2] = {s.picture_layout, s.over_layout};
  VkDescriptorSet sets[2];
  VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  alloc.descriptorPool = s.pool;
  alloc.descriptorSetCount = 2;
  alloc.pSetLayouts = layouts;
  check(s.vk.vkAllocateDescriptorSets(s.device, &alloc, sets), "vkAllocateDescriptorSets");
  s.picture_set = sets[0];
  s.over_set = sets[1];
  // Corners and the three colour rows; the overlay's corners.
  s.picture_uniforms = make_buffer(s, 64, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  s.box_uniforms = make_buffer(s, 16, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);

  VkCommandPoolCreateInfo commands{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // Allows the single command buffer to be reset and recorded anew for each frame.
  commands.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  commands.queueFamilyIndex = s.queue_family;
  check(s.vk.vkCreateCommandPool(s.device, &commands, nullptr, &s.command_pool), "vkCreateCommandPool");
  VkCommandBufferAllocateInfo buffer{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  buffer.commandPool = s.command_pool;
  buffer.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  buffer.commandBufferCount = 1;
  check(s.vk.vkAllocateCommandBuffers(s.device, &buffer, &s.commands), "vkAllocateCommandBuffers");
  VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
  check(s.vk.vkCreateSemaphore(s.device, &semaphore, nullptr, &s.acquired), "vkCreateSemaphore");
  VkFenceCreateInfo fence{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  // Starts signalled because the first draw waits for it before anything has been submitted;
  // otherwise that wait would never end.
  fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
  check(s.vk.vkCreateFence(s.device, &fence, nullptr, &s.done), "vkCreateFence");
}

// The swapchain for width x height (the surface's own size where it has one). A surface of
// no size gets none: each draw tries again until it has one.
void make_swapchain(VulkanScreen& s, uint32_t width, uint32_t height) {
  // The request is noted before anything can fail or return, so later draws compare with the
  // newest size.
  s.width = width;
  s.height = height;
  s.stale = false;
  VkSurfaceCapabilitiesKHR caps;
  check(s.vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s.adapter, s.surface, &caps),
        "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  VkExtent2D extent = caps.currentExtent;
  // This value means that the surface takes its size from the swapchain, as on Wayland. The size
  // asked for is then used, clamped to the limits: 5000 with a maximum of 4096 gives 4096. The
  // inner std::max keeps the upper bound from falling below the lower, for which std::clamp is
  // undefined.
  if (extent.width == 0xFFFFFFFFu) {
    extent.width =
        std::clamp(width, caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
    extent.height = std::clamp(height, caps.minImageExtent.height,
                               std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
  }
  // Framebuffers, views and semaphores of the old swapchain may still be in use by the last frame,
  // so the device has to be idle before they are dropped.
  check(s.vk.vkDeviceWaitIdle(s.device), "vkDeviceWaitIdle");
  s.drop_swapchain_images();
  VkSwapchainKHR old = s.swapchain;
  // Cleared first, so that if creation fails the screen does not keep a handle that is destroyed
  // below, and the next draw tries again.
  s.swapchain = VK_NULL_HANDLE;
  if (extent.width == 0 || extent.height == 0) {
    if (old) s.vk.vkDestroySwapchainKHR(s.device, old, nullptr);
    return;
  }
  // Two frames may wait while one is drawn.
  uint32_t count = std::max<uint32_t>(caps.minImageCount, 3);
  // A maximum of 0 means no limit. With a minimum of 2 the count is 3; with a maximum of 2 as well
  // it falls back to 2.
  if (caps.maxImageCount) count = std::min(count, caps.maxImageCount);
  VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
  info.surface = s.surface;
  info.minImageCount = count;
  info.imageFormat = s.choice.format.format;
  info.imageColorSpace = s.choice.format.colorSpace;
  info.imageExtent = extent;
  info.imageArrayLayers = 1;
  info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.preTransform = caps.currentTransform;
  info.compositeAlpha = s.choice.alpha;
  info.presentMode = s.choice.present_mode;
  info.clipped = VK_TRUE;
  info.oldSwapchain = old;
  VkResult r = s.vk.vkCreateSwapchainKHR(s.device, &info, nullptr, &s.swapchain);
  // The old swapchain is retired by being passed as oldSwapchain, even if the creation fails, so
  // it is destroyed before the result is checked.
  if (old) s.vk.vkDestroySwapchainKHR(s.device, old, nullptr);
  check(r, "vkCreateSwapchainKHR");
  s.extent = extent;
  auto images = listed<VkImage>(
      [&](uint32_t* n, VkImage* out) { return s.vk.vkGetSwapchainImagesKHR(s.device, s.swapchain, n, out); });
  for (VkImage image : images) {
    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = s.choice.format.format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageView v = VK_NULL_HANDLE;
    check(s.vk.vkCreateImageView(s.device, &view, nullptr, &v), "vkCreateImageView");
    // Each handle goes into the screen as soon as it exists, so that drop_swapchain_images finds
    // it should the next call throw.
    s.views.push_back(v);
    VkFramebufferCreateInfo fb{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
    fb.renderPass = s.pass;
    fb.attachmentCount = 1;
    fb.pAttachments = &v;
    fb.width = extent.width;
    fb.height = extent.height;
    fb.layers = 1;
    VkFramebuffer f = VK_NULL_HANDLE;
    check(s.vk.vkCreateFramebuffer(s.device, &fb, nullptr, &f), "vkCreateFramebuffer");
    s.framebuffers.push_back(f);
    VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    VkSemaphore done = VK_NULL_HANDLE;
    check(s.vk.vkCreateSemaphore(s.device, &semaphore, nullptr, &done), "vkCreateSemaphore");
    s.rendered.push_back(done);
  }
}

// Whole images written from a staging buffer: each region's bytes from its offset, rows
// tightly packed.
void record_upload(VulkanScreen& s, const Buffer& staging,
                   std::initializer_list<std::pair<const Image*, VkBufferImageCopy>> parts) {
  // Two barriers per image surround the copies: the first makes the image a copy target, the
  // second makes the written texels visible to the fragment shader and gives the layout that
  // update_set names. Neither barriers like these nor copies belong inside the render pass, so
  // uploads are recorded before it begins.
  std::vector<VkImageMemoryBarrier> to_copy, to_read;
  for (const auto& [image, region] : parts) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image->image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    b.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;  // every texel is written
    b.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_copy.push_back(b);
    b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    b.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    to_read.push_back(b);
  }
  // Nothing earlier has to be waited for, since the frame that last read these images is over by
  // the time of recording.
  s.vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                            nullptr, 0, nullptr, uint32_t(to_copy.size()), to_copy.data());
  for (const auto& [image, region] : parts)
    s.vk.vkCmdCopyBufferToImage(s.commands, staging.buffer, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                &region);
  s.vk.vkCmdPipelineBarrier(s.commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                            nullptr, 0, nullptr, uint32_t(to_read.size()), to_read.data());
}

// Row length and image height stay 0, which tells Vulkan that the rows follow each other without
// padding, as wide as the extent.
VkBufferImageCopy region(VkDeviceSize offset, uint32_t w, uint32_t h) {
  VkBufferImageCopy r{};
  r.bufferOffset = offset;
  r.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  r.imageExtent = {w, h, 1};
  return r;
}

// A staging buffer of at least `size` bytes, the old one kept when it is large enough.
void staging_for(VulkanScreen& s, Buffer& b, VkDeviceSize size) {
  // Buffers grow but never shrink: after a large picture, smaller ones use the front of the same
  // buffer. Replacing it here is possible because the GPU has finished the last frame.
  if (b.buffer && b.size >= size) return;
  s.drop(b);
  b = make_buffer(s, size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
}

// Brings the planes and uniforms up to date for one picture, recording a copy only if the
// picture's id is new. `W` and `H` are the target's size in pixels. draw_vulkan has already
// checked that the picture is not empty and holds enough bytes.
void record_picture(VulkanScreen& s, const larkspool::DecodedPicture& picture, uint32_t W, uint32_t H) {
  // Halved sizes are rounded up so that an odd edge keeps its colour. A 5x3 picture has 15 Y bytes
  // and chroma planes of 3x2, 6 bytes each, so Cb starts at byte 15, Cr at 21, and the whole takes
  // 27.
  const uint32_t w = picture.width, h = picture.height, cw = w - w / 2, ch = h - h / 2;
  const uint64_t luma = uint64_t(w) * h, chroma = uint64_t(cw) * ch;
  if (!(s.picture_uploaded && s.picture_id == picture.id)) {
    if (!s.planes[0].image || s.plane_width != w || s.plane_height != h) {
      for (Image& i : s.planes) s.drop(i);
      // New textures hold nothing yet. With the flag cleared, a failure before the copy cannot
      // leave the old id standing for them.
      s.picture_uploaded = false;
      s.planes[0] = make_image(s, VK_FORMAT_R8_UNORM, w, h);
      s.planes[1] = make_image(s, VK_FORMAT_R8_UNORM, cw, ch);
      s.planes[2] = make_image(s, VK_FORMAT_R8_UNORM, cw, ch);
      s.plane_width = w;
      s.plane_height = h;
      // The set still names the dropped views until this update, so it has to follow each remaking
      // of the planes.
      update_set(s, s.picture_set, {s.planes[0].view, s.planes[1].view, s.planes[2].view}, 3, s.picture_uniforms, 4);
    }
    staging_for(s, s.picture_staging, luma + 2 * chroma);
    std::memcpy(s.picture_staging.mapped, picture.data.data(), luma + 2 * chroma);
    record_upload(s, s.picture_staging,
                  {{&s.planes[0], region(0, w, h)},
                   {&s.planes[1], region(luma, cw, ch)},
                   {&s.planes[2], region(luma + chroma, cw, ch)}});
    s.picture_uploaded = true;
    s.picture_id = picture.id;
  }
  // Corners and colour rows are worked out on every draw, because the target's size may change
  // while the picture stays the same. They are cheap beside an upload.
  auto corners = picture_corners(w, h, W, H);
  auto rows = colour_rows(picture.matrix, picture.full_range);
  auto* out = static_cast<float*>(s.picture_uniforms.mapped);
  std::copy(corners.begin(), corners.end(), out);
  // The corners take the first four floats, bytes 0 to 15, and the rows follow from byte 16 in the
  // 64-byte buffer.
  std::copy(rows.begin(), rows.end(), out + 4);
}

// The overlay's counterpart of record_picture: four bytes per pixel in one texture, uploaded when
// the id changes and remade when the size does.
void record_overlay(VulkanScreen& s, const ScreenOverlay& overlay, double scale, uint32_t W, uint32_t H) {
  if (!(s.overlay_uploaded && s.overlay_id == overlay.id)) {
    if (!s.quad.image || s.quad_width != overlay.width || s.quad_height != overlay.height) {
      s.drop(s.quad);
      s.overlay_uploaded = false;
      s.quad = make_image(s, VK_FORMAT_R8G8B8A8_UNORM, overlay.width, overlay.height);
      s.quad_width = overlay.width;
      s.quad_height = overlay.height;
      update_set(s, s.over_set, {s.quad.view}, 1, s.box_uniforms, 2);
    }
    const uint64_t bytes = uint64_t(overlay.width) * overlay.height * 4;
    staging_for(s, s.quad_staging, bytes);
    std::memcpy(s.quad_staging.mapped, overlay.pixels.data(), bytes);
    record_upload(s, s.quad_staging, {{&s.quad, region(0, overlay.width, overlay.height)}});
    s.overlay_uploaded = true;
    s.overlay_id = overlay.id;
  }
  // Recomputed even when the pixels stay, since the corners also depend on the scale and the
  // target's size.
  auto corners = overlay_corners(overlay.rect, scale, W, H);
  std::memcpy(s.box_uniforms.mapped, corners.data(), sizeof corners);
}

}  // namespace

// Freeing the memory also ends its mapping. The buffer is left empty, so dropping it twice is
// harmless and staging_for sees that it must make a new one. The GPU must have finished with it.
void VulkanScreen::drop(Buffer& b) {
  if (b.buffer) vk.vkDestroyBuffer(device, b.buffer, nullptr);
  if (b.memory) vk.vkFreeMemory(device, b.memory, nullptr);
  b = Buffer{};
}

// The view goes before its image and the image before its memory. Handles still null are skipped,
// so make_image can call this after a failure at any step.
void VulkanScreen::drop(Image& i) {
  if (i.view) vk.vkDestroyImageView(device, i.view, nullptr);
  if (i.image) vk.vkDestroyImage(device, i.image, nullptr);
  if (i.memory) vk.vkFreeMemory(device, i.memory, nullptr);
  i = Image{};
}

// Framebuffers go before the views they were made from. The images themselves belong to the
// swapchain and are not destroyed here. Both callers wait for an idle device first.
void VulkanScreen::drop_swapchain_images() {
  for (VkFramebuffer f : framebuffers) vk.vkDestroyFramebuffer(device, f, nullptr);
  for (VkImageView v : views) vk.vkDestroyImageView(device, v, nullptr);
  for (VkSemaphore r : rendered) vk.vkDestroySemaphore(device, r, nullptr);
  framebuffers.clear();
  views.clear();
  rendered.clear();
}

// Waits for the GPU and then takes things down against the order of making: what belongs to the
// device, the device, the surface, the instance. The command buffer and the descriptor sets go
// with their pools, and the swapchain must go before the surface it presents to.
VulkanScreen::~VulkanScreen() {
  if (device) {
    vk.vkDeviceWaitIdle(device);
    drop_swapchain_images();
    if (swapchain) vk.vkDestroySwapchainKHR(device, swapchain, nullptr);
    if (done) vk.vkDestroyFence(device, done, nullptr);
    if (acquired) vk.vkDestroySemaphore(device, acquired, nullptr);
    if (command_pool) vk.vkDestroyCommandPool(device, command_pool, nullptr);
    for (Image& i : planes) drop(i);
    drop(quad);
    drop(picture_staging);
    drop(quad_staging);
    drop(picture_uniforms);
    drop(box_uniforms);
    if (pool) vk.vkDestroyDescriptorPool(device, pool, nullptr);
    if (sampler) vk.vkDestroySampler(device, sampler, nullptr);
    for (VkPipeline p : {picture_pipeline, over_pipeline})
      if (p) vk.vkDestroyPipeline(device, p, nullptr);
    for (VkPipelineLayout l : {picture_pipeline_layout, over_pipeline_layout})
      if (l) vk.vkDestroyPipelineLayout(device, l, nullptr);
    for (VkDescriptorSetLayout l : {picture_layout, over_layout})
      if (l) vk.vkDestroyDescriptorSetLayout(device, l, nullptr);
    if (pass) vk.vkDestroyRenderPass(device, pass, nullptr);
    vk.vkDestroyDevice(device, nullptr);
  }
  if (surface) vk.vkDestroySurfaceKHR(instance, surface, nullptr);
  if (instance) vk.vkDestroyInstance(instance, nullptr);
}

// Defined here because `delete` needs the complete class, and VulkanScreen is defined in this
// source file.
void VulkanScreenDeleter::operator()(VulkanScreen* s) const noexcept { delete s; }

// The format with the same layout but no sRGB encoding; others come back unchanged. Written to an
// sRGB format, the shader's values would be encoded once more and blending would happen in linear
// light. The ASTC formats go by position: 5x4 sRGB lies 3 above 4x4 unorm, an odd distance, so the
// one before it is its unorm twin.
VkFormat without_srgb(VkFormat f) {
  static constexpr std::pair<VkFormat, VkFormat> pairs[] = {
      {VK_FORMAT_R8_SRGB, VK_FORMAT_R8_UNORM},
      {VK_FORMAT_R8G8_SRGB, VK_FORMAT_R8G8_UNORM},
      {VK_FORMAT_R8G8B8_SRGB, VK_FORMAT_R8G8B8_UNORM},
      {VK_FORMAT_B8G8R8_SRGB, VK_FORMAT_B8G8R8_UNORM},
      {VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_R8G8B8A8_UNORM},
      {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM},
      {VK_FORMAT_A8B8G8R8_SRGB_PACK32, VK_FORMAT_A8B8G8R8_UNORM_PACK32},
      {VK_FORMAT_BC1_RGB_SRGB_BLOCK, VK_FORMAT_BC1_RGB_UNORM_BLOCK},
      {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK},
      {VK_FORMAT_BC2_SRGB_BLOCK, VK_FORMAT_BC2_UNORM_BLOCK},
      {VK_FORMAT_BC3_SRGB_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK},
      {VK_FORMAT_BC7_SRGB_BLOCK, VK_FORMAT_BC7_UNORM_BLOCK},
      {VK_FORMAT_ETC2_R8G8B8_SRGB_BLOCK, VK_FORMAT_ETC2_R8G8B8_UNORM_BLOCK},
      {VK_FORMAT_ETC2_R8G8B8A1_SRGB_BLOCK, VK_FORMAT_ETC2_R8G8B8A1_UNORM_BLOCK},
      {VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK, VK_FORMAT_ETC2_R8G8B8A8_UNORM_BLOCK},
  };
  for (auto [srgb, unorm] : pairs)
    if (f == srgb) return unorm;
  // ASTC: every sRGB block format follows its unorm one.
  if (f >= VK_FORMAT_ASTC_4x4_SRGB_BLOCK && f <= VK_FORMAT_ASTC_12x12_SRGB_BLOCK &&
      (f - VK_FORMAT_ASTC_4x4_UNORM_BLOCK) % 2 == 1)
    return VkFormat(f - 1);
  return f;
}

// Picks format, present mode and alpha mode from what the surface offers, without touching Vulkan.
// The first format listed is used. If opaque is not offered, `alphas & (~alphas + 1)` keeps the
// lowest set bit: 0b1010 gives 0b0010. Otherwise `alpha` keeps the value SurfaceChoice starts
// with.
SurfaceChoice choose_surface(const std::vector<VkSurfaceFormatKHR>& formats,
                             const std::vector<VkPresentModeKHR>& present_modes, VkCompositeAlphaFlagsKHR alphas) {
  if (formats.empty() || present_modes.empty()) throw Error(std::string(texts::no_surface_format));
  SurfaceChoice c;
  c.format = formats.front();
  c.format.format = without_srgb(c.format.format);
  auto offers = [&](VkPresentModeKHR m) {
    return std::find(present_modes.begin(), present_modes.end(), m) != present_modes.end();
  };
  // Immediate and mailbox come first because neither makes the drawing wait for queued frames to
  // be shown in turn. FIFO needs no check, as Vulkan requires every surface to support it.
  c.present_mode = offers(VK_PRESENT_MODE_IMMEDIATE_KHR) ? VK_PRESENT_MODE_IMMEDIATE_KHR
                   : offers(VK_PRESENT_MODE_MAILBOX_KHR) ? VK_PRESENT_MODE_MAILBOX_KHR
                                                         : VK_PRESENT_MODE_FIFO_KHR;
  // The alpha modes in the order the flags list them.
  if (!(alphas & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) && alphas)
    c.alpha = VkCompositeAlphaFlagBitsKHR(alphas & (~alphas + 1));
  return c;
}

// Finds the Vulkan functions, makes the surface for the target and opens the first adapter that
// can draw into it. The result cannot draw yet: configure_vulkan has to follow. The target's
// display and window or surface must outlive the screen, since the Vulkan surface refers to them.
VulkanScreenPtr open_vulkan(const VulkanTarget& target) {
  const VulkanLoaderApi& loader = vulkan_loader_api();
  VulkanScreenPtr s(new VulkanScreen);
  Vk& vk = s->vk;
  // Vulkan returns an untyped function pointer, which is cast to the type of the member it is
  // stored in. A missing function stops the opening with its name, rather than failing at the
  // first call.
  auto look_up = [&](auto& fn, VkInstance instance, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(loader.vkGetInstanceProcAddr(instance, name));
    if (!fn) throw Error(std::string("libvulkan has no ") + name);
  };
#define LARKSPOOL_VK_LOAD(name) look_up(vk.name, VK_NULL_HANDLE, #name);
  LARKSPOOL_VK_GLOBAL(LARKSPOOL_VK_LOAD)
#undef LARKSPOOL_VK_LOAD

  // Only the surface extensions this surface needs.
  const bool x11 = target.x11_display != nullptr;
  const char* extensions[] = {VK_KHR_SURFACE_EXTENSION_NAME,
                              x11 ? VK_KHR_XLIB_SURFACE_EXTENSION_NAME : VK_KHR_WAYLAND_SURFACE_EXTENSION_NAME};
  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "Larkspool";
  app.apiVersion = VK_API_VERSION_1_0;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  info.enabledExtensionCount = 2;
  info.ppEnabledExtensionNames = extensions;
  check(vk.vkCreateInstance(&info, nullptr, &s->instance), "vkCreateInstance");
#define LARKSPOOL_VK_LOAD(name) look_up(vk.name, s->instance, #name);
  LARKSPOOL_VK_INSTANCE(LARKSPOOL_VK_LOAD)
#undef LARKSPOOL_VK_LOAD

  if (x11) {
    look_up(vk.vkCreateXlibSurfaceKHR, s->instance, "vkCreateXlibSurfaceKHR");
    VkXlibSurfaceCreateInfoKHR surface{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    surface.dpy = static_cast<Display*>(target.x11_display);
    surface.window = Window(target.x11_window);
    check(vk.vkCreateXlibSurfaceKHR(s->instance, &surface, nullptr, &s->surface), "vkCreateXlibSurfaceKHR");
  } else {
    look_up(vk.vkCreateWaylandSurfaceKHR, s->instance, "vkCreateWaylandSurfaceKHR");
    VkWaylandSurfaceCreateInfoKHR surface{VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR};
    surface.display = target.wayland_display;
    surface.surface = target.wayland_surface;
    check(vk.vkCreateWaylandSurfaceKHR(s->instance, &surface, nullptr, &s->surface), "vkCreateWaylandSurfaceKHR");
  }

  // The first adapter, in the loader's order, with a queue that draws and presents to the
  // surface and a swapchain.
  auto adapters = listed<VkPhysicalDevice>(
      [&](uint32_t* n, VkPhysicalDevice* out) { return vk.vkEnumeratePhysicalDevices(s->instance, n, out); });
  for (VkPhysicalDevice a : adapters) {
    // An adapter without the swapchain extension is passed over, because creating a device with it
    // would fail.
    auto device_extensions = listed<VkExtensionProperties>([&](uint32_t* n, VkExtensionProperties* out) {
      return vk.vkEnumerateDeviceExtensionProperties(a, nullptr, n, out);
    });
    bool swapchain =
        std::any_of(device_extensions.begin(), device_extensions.end(), [](const VkExtensionProperties& e) {
          return std::strcmp(e.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME) == 0;
        });
    if (!swapchain) continue;
    auto families = listed<VkQueueFamilyProperties>([&](uint32_t* n, VkQueueFamilyProperties* out) {
      vk.vkGetPhysicalDeviceQueueFamilyProperties(a, n, out);
      return VK_SUCCESS;
    });
    // Stops at the first family that fits. An adapter where drawing and presenting need two
    // different families is not taken, as the rest of the code uses one queue.
    for (uint32_t i = 0; i < families.size() && !s->adapter; ++i) {
      VkBool32 presents = VK_FALSE;
      // `presents` is looked at only after the query has succeeded, and the query is made only for
      // families that can draw.
      if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) &&
          vk.vkGetPhysicalDeviceSurfaceSupportKHR(a, i, s->surface, &presents) == VK_SUCCESS && presents) {
        s->adapter = a;
        s->queue_family = i;
      }
    }
    if (s->adapter) break;
  }
  if (!s->adapter) throw Error("no Vulkan adapter draws into the surface");

  const float priority = 1;
  VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue.queueFamilyIndex = s->queue_family;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  const char* device_extensions[] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
  VkDeviceCreateInfo device{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  device.queueCreateInfoCount = 1;
  device.pQueueCreateInfos = &queue;
  device.enabledExtensionCount = 1;
  device.ppEnabledExtensionNames = device_extensions;
  check(vk.vkCreateDevice(s->adapter, &device, nullptr, &s->device), "vkCreateDevice");
  auto look_up_device = [&](auto& fn, const char* name) {
    // Pointers from vkGetDeviceProcAddr belong to this device and may be used with no other.
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(vk.vkGetDeviceProcAddr(s->device, name));
    if (!fn) throw Error(std::string("the Vulkan device has no ") + name);
  };
#define LARKSPOOL_VK_LOAD(name) look_up_device(vk.name, #name);
  LARKSPOOL_VK_DEVICE(LARKSPOOL_VK_LOAD)
#undef LARKSPOOL_VK_LOAD
  vk.vkGetDeviceQueue(s->device, s->queue_family, 0, &s->queue);
  // memory_type searches this table, so it has to be filled before the first buffer or image is
  // made.
  vk.vkGetPhysicalDeviceMemoryProperties(s->adapter, &s->memory);
  return s;
}

// The second step, done once after open_vulkan. The order inside matters: the render pass needs
// the chosen format, and the framebuffers made with the swapchain need the render pass. The choice
// then stays for good, so later swapchains fit the same pass and pipelines.
void configure_vulkan(VulkanScreen& s, uint32_t width, uint32_t height) {
  auto formats = listed<VkSurfaceFormatKHR>([&](uint32_t* n, VkSurfaceFormatKHR* out) {
    return s.vk.vkGetPhysicalDeviceSurfaceFormatsKHR(s.adapter, s.surface, n, out);
  });
  auto modes = listed<VkPresentModeKHR>([&](uint32_t* n, VkPresentModeKHR* out) {
    return s.vk.vkGetPhysicalDeviceSurfacePresentModesKHR(s.adapter, s.surface, n, out);
  });
  VkSurfaceCapabilitiesKHR caps;
  check(s.vk.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(s.adapter, s.surface, &caps),
        "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
  s.choice = choose_surface(formats, modes, caps.supportedCompositeAlpha);
  make_composition(s);
  make_swapchain(s, std::max<uint32_t>(width, 1), std::max<uint32_t>(height, 1));
}

// Draws one frame and presents it. Without a picture the background is black, and the overlay is
// still drawn over it. A frame may be skipped without an error; `times` then stays as it was, so
// its frame count covers presented frames only.
void draw_vulkan(VulkanScreen& s, uint32_t width, uint32_t height, const larkspool::DecodedPicture* picture,
                 const ScreenOverlay* overlay, double scale, DrawTimes& times) {
  auto t0 = std::chrono::steady_clock::now();
  const uint32_t W = std::max<uint32_t>(width, 1), H = std::max<uint32_t>(height, 1);
  // An empty picture or overlay counts as none, so the steps below need not deal with sizes of
  // zero.
  if (picture && !(picture->width && picture->height)) picture = nullptr;
  if (overlay && !(overlay->width && overlay->height)) overlay = nullptr;
  if (picture) {
    uint64_t w = picture->width, h = picture->height, cw = w - w / 2, ch = h - h / 2;
    // record_picture copies exactly this many bytes, so a shorter buffer must be refused before
    // that. The 64-bit variables keep the product from wrapping at 32 bits.
    if (picture->data.size() < w * h + 2 * cw * ch)
      throw Error("a picture of " + std::to_string(w) + "x" + std::to_string(h) + " holds too few bytes");
  }
  // A missing swapchain is tried again here as well: a surface that had no size before may have
  // one now.
  if (W != s.width || H != s.height || s.stale || !s.swapchain) make_swapchain(s, W, H);
  if (!s.swapchain) return;
  // One frame at a time: what the last one reads is free to change once it is done.
  check(s.vk.vkWaitForFences(s.device, 1, &s.done, VK_TRUE, UINT64_MAX), "vkWaitForFences");
  uint32_t index = 0;
  // `acquired` is signalled once the image may really be written, which can be after this call
  // returns; the submit waits for that on the GPU.
  VkResult acquired =
      s.vk.vkAcquireNextImageKHR(s.device, s.swapchain, kAcquireNanoseconds, s.acquired, VK_NULL_HANDLE, &index);
  // No image was acquired, so this frame is given up and the new swapchain serves the next draw.
  if (acquired == VK_ERROR_OUT_OF_DATE_KHR || acquired == VK_ERROR_SURFACE_LOST_KHR) {
    make_swapchain(s, W, H);
    return;
  }
  if (acquired == VK_TIMEOUT || acquired == VK_NOT_READY) return;
  // A suboptimal swapchain still delivered an image and will signal the semaphore, so the frame
  // has to go on to use both.
  if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR) throw vk_error("vkAcquireNextImageKHR", acquired);

  check(s.vk.vkResetCommandBuffer(s.commands, 0), "vkResetCommandBuffer");
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  check(s.vk.vkBeginCommandBuffer(s.commands, &begin), "vkBeginCommandBuffer");
  // Both uploads have to be recorded here, before the render pass begins; inside it, copies are
  // not allowed.
  if (picture) record_picture(s, *picture, W, H);
  if (overlay) record_overlay(s, *overlay, scale, W, H);
  VkClearValue black{};
  // Opaque black: with alpha 0, a surface whose alpha is honoured would let what lies behind it
  // show through the bars.
  black.color.float32[3] = 1;
  VkRenderPassBeginInfo pass{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
  pass.renderPass = s.pass;
  pass.framebuffer = s.framebuffers[index];
  pass.renderArea = {{0, 0}, s.extent};
  pass.clearValueCount = 1;
  pass.pClearValues = &black;
  s.vk.vkCmdBeginRenderPass(s.commands, &pass, VK_SUBPASS_CONTENTS_INLINE);
  // The viewport follows the swapchain's extent rather than W x H, because the surface may have
  // imposed a different size.
  VkViewport viewport{0, 0, float(s.extent.width), float(s.extent.height), 0, 1};
  VkRect2D scissor{{0, 0}, s.extent};
  s.vk.vkCmdSetViewport(s.commands, 0, 1, &viewport);
  s.vk.vkCmdSetScissor(s.commands, 0, 1, &scissor);
  if (picture) {
    s.vk.vkCmdBindPipeline(s.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.picture_pipeline);
    s.vk.vkCmdBindDescriptorSets(s.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.picture_pipeline_layout, 0, 1,
                                 &s.picture_set, 0, nullptr);
    s.vk.vkCmdDraw(s.commands, 4, 1, 0, 0);
  }
  // Drawn after the picture, so that its blending has the picture, or the black, underneath.
  if (overlay) {
    s.vk.vkCmdBindPipeline(s.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.over_pipeline);
    s.vk.vkCmdBindDescriptorSets(s.commands, VK_PIPELINE_BIND_POINT_GRAPHICS, s.over_pipeline_layout, 0, 1, &s.over_set,
                                 0, nullptr);
    s.vk.vkCmdDraw(s.commands, 4, 1, 0, 0);
  }
  s.vk.vkCmdEndRenderPass(s.commands);
  check(s.vk.vkEndCommandBuffer(s.commands), "vkEndCommandBuffer");

  // The GPU may start on uploads and vertices at once and waits for the image only when it is
  // about to write colour. The render pass's dependency names the same stage, so the change of
  // layout waits as well.
  const VkPipelineStageFlags wait_at = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.waitSemaphoreCount = 1;
  submit.pWaitSemaphores = &s.acquired;
  submit.pWaitDstStageMask = &wait_at;
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &s.commands;
  submit.signalSemaphoreCount = 1;
  submit.pSignalSemaphores = &s.rendered[index];
  // Reset just before the submit that will signal it again. Were it reset earlier, one of the
  // returns above would leave it unsignalled and the next draw would wait without end.
  check(s.vk.vkResetFences(s.device, 1, &s.done), "vkResetFences");
  check(s.vk.vkQueueSubmit(s.queue, 1, &submit, s.done), "vkQueueSubmit");
  auto t1 = std::chrono::steady_clock::now();
  VkPresentInfoKHR present{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
  present.waitSemaphoreCount = 1;
  // The present waits for the drawing on the GPU, so the CPU does not have to wait here.
  present.pWaitSemaphores = &s.rendered[index];
  present.swapchainCount = 1;
  present.pSwapchains = &s.swapchain;
  present.pImageIndices = &index;
  VkResult presented = s.vk.vkQueuePresentKHR(s.queue, &present);
  // The frame was submitted all the same, so it is counted, and the swapchain is remade at the
  // next draw. A suboptimal result is accepted as it stands.
  if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_ERROR_SURFACE_LOST_KHR) s.stale = true;
  else if (presented != VK_SUBOPTIMAL_KHR) check(presented, "vkQueuePresentKHR");
  auto t2 = std::chrono::steady_clock::now();
  times.frames += 1;
  // From the start up to the submit, so this includes a remade swapchain, the wait for the last
  // frame and the wait for an image, not just the recording. The swap time covers the present call
  // alone.
  times.compose_seconds += std::chrono::duration<double>(t1 - t0).count();
  times.swap_seconds += std::chrono::duration<double>(t2 - t1).count();
}

}  // namespace larkspool::desktop
