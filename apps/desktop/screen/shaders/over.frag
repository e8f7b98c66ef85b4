// The overlay as it comes: premultiplied, blended by the pipeline.
TEXTURE(0, over)
SAMPLER(1, smp)
LOCATION(0) in vec2 uv;
LOCATION(0) out vec4 colour;
void main() {
    colour = SAMPLE(over, smp, uv);
}
