// One quad per layer, a 4-vertex triangle strip without vertex buffers: vertex i at corner
// (i & 1, i >> 1) between the layer's (left, bottom) and (right, top), the texture's first
// row at the top. CORNERS_BINDING is the layer's uniform block (Vulkan only).
UNIFORMS(CORNERS_BINDING, Corners)
    MEMBER vec4 corners;
END_UNIFORMS
LOCATION(0) out vec2 uv;
void main() {
    int i = VERTEX_INDEX;
    vec2 corner = vec2(float(i & 1), float(i >> 1));
    uv = vec2(corner.x, 1.0 - corner.y);
    vec2 at = mix(corners.xy, corners.zw, corner);
    gl_Position = vec4(at.x, CLIP_Y * at.y, 0.0, 1.0);
}
