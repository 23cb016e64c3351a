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
    let n_empty_color = vec4<f32>(0.0, 0.0, 0.0, 0.0);
    let n_constant_color = select(select(vec4<f32>(0.0, 1.0, 0.0, 1.0), vec4<f32>(1.0, 0.0, 0.0, 1.0), uv.y <= 0.5), vec4<f32>(0.0, 0.0, 1.0, 0.5), uv.y <= 0.5);
    let n_linear_color = select(select(vec4<f32>(1.0, 1.0, 1.0, 1.0), mix(vec4<f32>(0.2, 0.4, 0.6, 0.8), vec4<f32>(1.0, 1.0, 1.0, 1.0), clamp((uv.x - 0.45) / 0.35, 0.0, 1.0)), uv.x <= 0.8), mix(vec4<f32>(0.0, 0.0, 0.0, 1.0), vec4<f32>(0.2, 0.4, 0.6, 0.8), clamp((uv.x - 0.1) / 0.35, 0.0, 1.0)), uv.x <= 0.45);
    let n_single_color = vec4<f32>(0.1, 0.2, 0.3, 0.4);
    let n_m1_result = mix(n_linear_color, n_constant_color, clamp(n_single_color.a, 0.0, 1.0));
    let n_m2_result = mix(n_m1_result, (n_m1_result + n_empty_color), clamp(uv.y, 0.0, 1.0));
    let n_m3_result = mix(n_m2_result, min(n_m2_result, n_single_color), clamp(n_linear_color.a, 0.0, 1.0));
    var color = n_m3_result;
    color.a = color.a * u.opacity.x;
    return color;
}
