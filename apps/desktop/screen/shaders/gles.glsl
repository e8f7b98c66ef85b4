#version 300 es
// OpenGL ES 3: plain uniforms and combined samplers, set by name; clip space has y up.
precision highp float;
#define UNIFORMS(binding_, name_)
#define MEMBER uniform
#define END_UNIFORMS
#define TEXTURE(binding_, name_) uniform sampler2D name_;
#define SAMPLER(binding_, name_)
#define SAMPLE(texture_, sampler_, uv_) texture(texture_, uv_)
#define LOCATION(n_)
#define VERTEX_INDEX gl_VertexID
#define CLIP_Y 1.0
