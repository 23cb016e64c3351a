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
    let n_c3_vector = vec3<f32>(uv.x, uv.y, u.time.y);
    let n_c4_vector = vec4<f32>(n_c3_vector.z, n_c3_vector.y, n_c3_vector.x, u.time.x);
    let n_c2_vector = vec2<f32>(n_c4_vector.w, n_c4_vector.z);
    let n_len_result = length(n_c2_vector);
    let n_rgb_color = vec4<f32>(n_c4_vector.x, n_c4_vector.y, n_len_result, u.time.x);
    let n_back_color = vec4<f32>(n_rgb_color.b, n_rgb_color.g, n_rgb_color.r, 1.0);
    var color = n_back_color;
    color.a = color.a * u.opacity.x;
    return color;
}
