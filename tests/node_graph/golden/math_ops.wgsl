struct GraphUniforms {
    transform: mat4x4<f32>,
    // Only .x (opacity) is used — the rest is padding to keep this a 16-byte-aligned vec4, same
    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).
    opacity: vec4<f32>,
    time: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: GraphUniforms;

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
    let n_live_add_result = (u.time.x + u.time.x);
    let n_live_subtract_result = (n_live_add_result - u.time.x);
    let n_live_multiply_result = (n_live_subtract_result * u.time.x);
    let n_live_divide_result = (n_live_multiply_result / u.time.x);
    let n_live_sin_result = sin(n_live_divide_result);
    let n_live_cos_result = cos(n_live_sin_result);
    let n_live_pow_result = pow(n_live_cos_result, u.time.x);
    let n_live_clamp_result = clamp(n_live_pow_result, u.time.x, u.time.y);
    let n_live_mix_result = mix(n_live_clamp_result, u.time.x, u.time.y);
    let n_live_min_result = min(n_live_mix_result, u.time.x);
    let n_live_max_result = max(n_live_min_result, u.time.x);
    let n_live_absolute_result = abs(n_live_max_result);
    let n_live_floor_result = floor(n_live_absolute_result);
    let n_live_fract_result = fract(n_live_floor_result);
    let n_live_sqrt_result = sqrt(n_live_fract_result);
    let n_live_modulo_result = (n_live_sqrt_result - u.time.x * floor(n_live_sqrt_result / u.time.x));
    let n_rgb_color = vec4<f32>(n_live_modulo_result, 0.0, 0.9092974, 0.6143003);
    var color = n_rgb_color;
    color.a = color.a * u.opacity.x;
    return color;
}
