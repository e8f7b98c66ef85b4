#version 450
// Vulkan: uniform blocks, textures and samplers in set 0 at fixed bindings; clip space has
// y down.
#define UNIFORMS(binding_, name_) layout(std140, set = 0, binding = binding_) uniform name_ {
#define MEMBER
#define END_UNIFORMS };
#define TEXTURE(binding_, name_) layout(set = 0, binding = binding_) uniform texture2D name_;
#define SAMPLER(binding_, name_) layout(set = 0, binding = binding_) uniform sampler name_;
#define SAMPLE(texture_, sampler_, uv_) texture(sampler2D(texture_, sampler_), uv_)
#define LOCATION(n_) layout(location = n_)
#define VERTEX_INDEX gl_VertexIndex
#define CLIP_Y -1.0
