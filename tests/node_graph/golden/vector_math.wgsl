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
    let n_tv_vector = vec2<f32>(u.time.x, u.time.y);
    let n_v_add_result = (uv + n_tv_vector);
    let n_v_subtract_result = (n_v_add_result - n_tv_vector);
    let n_v_multiply_result = (n_v_subtract_result * n_tv_vector);
    let n_v_divide_result = (n_v_multiply_result / n_tv_vector);
    let n_v_min_result = min(n_v_divide_result, n_tv_vector);
    let n_v_max_result = max(n_v_min_result, n_tv_vector);
    let n_v_mix_result = mix(n_v_max_result, n_tv_vector, u.time.x);
    let n_v_clamp_result = clamp(n_v_mix_result, uv, n_tv_vector);
    let n_v_normalize_result = normalize(n_v_clamp_result);
    let n_v_distance_result = distance(n_v_normalize_result, n_tv_vector);
    let n_v_length_result = length(n_v_normalize_result);
    let n_v_dot_result = dot(n_v_normalize_result, uv);
    let n_c3_vector = vec3<f32>(n_v_dot_result, n_v_length_result, n_v_distance_result);
    let n_v_cross_result = cross(n_c3_vector, vec3<f32>(0.0, 0.0, 0.0));
    let n_c4_vector = vec4<f32>(n_v_cross_result.x, n_v_cross_result.y, n_v_cross_result.z, 0.0);
    let n_v4_add_result = (n_c4_vector + vec4<f32>(0.0, 0.0, 0.0, 0.0));
    let n_v4_mix_result = mix(n_v4_add_result, vec4<f32>(0.0, 0.0, 0.0, 0.0), 0.0);
    var color = n_v4_mix_result;
    color.a = color.a * u.opacity.x;
    return color;
}
