// The picture: its three planes sampled at one point (the half-size chroma planes upsampled
// by the linear filter), (Y, Cb, Cr, 1) times the red, green and blue rows, clamped, opaque.
TEXTURE(0, luma)
TEXTURE(1, cb)
TEXTURE(2, cr)
SAMPLER(3, planes)
UNIFORMS(4, Picture)
    MEMBER vec4 corners;
    MEMBER vec4 r;
    MEMBER vec4 g;
    MEMBER vec4 b;
END_UNIFORMS
LOCATION(0) in vec2 uv;
LOCATION(0) out vec4 colour;
void main() {
    vec4 yuv = vec4(SAMPLE(luma, planes, uv).r, SAMPLE(cb, planes, uv).r, SAMPLE(cr, planes, uv).r, 1.0);
    vec3 rgb = vec3(dot(r, yuv), dot(g, yuv), dot(b, yuv));
    colour = vec4(clamp(rgb, vec3(0.0), vec3(1.0)), 1.0);
}
