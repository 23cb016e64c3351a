struct GraphUniforms {
    transform: mat4x4<f32>,
    // Only .x (opacity) is used — the rest is padding to keep this a 16-byte-aligned vec4, same
    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).
    opacity: vec4<f32>,
    time: vec4<f32>,
    param_amount: vec4<f32>,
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
    let n_curve_color = vec4<f32>(mix(n_src_sample.rgb, vec3<f32>(select(select(0.9, mix(0.6, 0.9, clamp((n_src_sample.r - 0.5) / 0.3, 0.0, 1.0)), n_src_sample.r <= 0.8), mix(0.1, 0.6, clamp((n_src_sample.r - 0.2) / 0.3, 0.0, 1.0)), n_src_sample.r <= 0.5), select(select(0.9, mix(0.6, 0.9, clamp((n_src_sample.g - 0.5) / 0.3, 0.0, 1.0)), n_src_sample.g <= 0.8), mix(0.1, 0.6, clamp((n_src_sample.g - 0.2) / 0.3, 0.0, 1.0)), n_src_sample.g <= 0.5), select(select(0.9, mix(0.6, 0.9, clamp((n_src_sample.b - 0.5) / 0.3, 0.0, 1.0)), n_src_sample.b <= 0.8), mix(0.1, 0.6, clamp((n_src_sample.b - 0.2) / 0.3, 0.0, 1.0)), n_src_sample.b <= 0.5)), clamp(u.param_amount.x, 0.0, 1.0)), n_src_sample.a);
    let n_flat_color = vec4<f32>(mix(n_curve_color.rgb, n_curve_color.rgb, clamp(n_src_sample.a, 0.0, 1.0)), n_curve_color.a);
    let n_single_color = vec4<f32>(mix(n_flat_color.rgb, vec3<f32>(0.25, 0.25, 0.25), clamp(0.0, 0.0, 1.0)), n_flat_color.a);
    var color = n_single_color;
    color.a = color.a * u.opacity.x;
    return color;
}
