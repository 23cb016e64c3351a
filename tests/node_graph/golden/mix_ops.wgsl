struct GraphUniforms {
    transform: mat4x4<f32>,
    // Only .x (opacity) is used — the rest is padding to keep this a 16-byte-aligned vec4, same
    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).
    opacity: vec4<f32>,
    time: vec4<f32>,
    param_tint: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: GraphUniforms;
@group(0) @binding(1) var s_src: sampler;
@group(0) @binding(2) var t_src: texture_2d<f32>;

struct VertexOutput {
    @builtin(position) position: vec4<f32>,
    @location(0) uv: vec2<f32>,
};

@vertex
fn vs_main(@builtin(vertex_index) in_vertex_index: u32) -> VertexOutput {
    var corners = array<vec2<f32>, 6>(
        vec2<f32>(-1.0, 1.0), vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, -1.0),
        vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, -1.0),
    );
    let local = corners[in_vertex_index];
    var out: VertexOutput;
    out.position = u.transform * vec4<f32>(local.x, local.y, 0.0, 1.0);
    out.uv = vec2<f32>(local.x * 0.5 + 0.5, local.y * 0.5 + 0.5);
    return out;
}

@fragment
fn fs_main(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> {
    let n_src_sample = textureSample(t_src, s_src, uv);
    let n_mix_mix_result = mix(u.param_tint, n_src_sample, clamp(u.time.x, 0.0, 1.0));
    let n_mix_add_result = mix(n_mix_mix_result, (n_mix_mix_result + n_src_sample), clamp(u.time.x, 0.0, 1.0));
    let n_mix_multiply_result = mix(n_mix_add_result, (n_mix_add_result * n_src_sample), clamp(u.time.x, 0.0, 1.0));
    let n_mix_subtract_result = mix(n_mix_multiply_result, (n_mix_multiply_result - n_src_sample), clamp(u.time.x, 0.0, 1.0));
    let n_mix_screen_result = mix(n_mix_subtract_result, (vec4<f32>(1.0) - (vec4<f32>(1.0) - n_mix_subtract_result) * (vec4<f32>(1.0) - n_src_sample)), clamp(u.time.x, 0.0, 1.0));
    let n_mix_divide_result = mix(n_mix_screen_result, (n_mix_screen_result / n_src_sample), clamp(u.time.x, 0.0, 1.0));
    let n_mix_darken_result = mix(n_mix_divide_result, min(n_mix_divide_result, n_src_sample), clamp(u.time.x, 0.0, 1.0));
    let n_mix_lighten_result = mix(n_mix_darken_result, max(n_mix_darken_result, n_src_sample), clamp(u.time.x, 0.0, 1.0));
    let n_mix_difference_result = mix(n_mix_lighten_result, abs(n_mix_lighten_result - n_src_sample), clamp(u.time.x, 0.0, 1.0));
    var color = n_mix_difference_result;
    color.a = color.a * u.opacity.x;
    return color;
}
