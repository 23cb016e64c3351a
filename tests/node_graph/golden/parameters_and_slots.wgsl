struct GraphUniforms {
    transform: mat4x4<f32>,
    // Only .x (opacity) is used — the rest is padding to keep this a 16-byte-aligned vec4, same
    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).
    opacity: vec4<f32>,
    time: vec4<f32>,
    param_p_color: vec4<f32>,
    param_p_vec4: vec4<f32>,
    param_p_vec3: vec4<f32>,
    param_p_vec2: vec4<f32>,
    param_p_float: vec4<f32>,
    audio_audio: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: GraphUniforms;
@group(0) @binding(1) var s_track_b: sampler;
@group(0) @binding(2) var t_track_b: texture_2d<f32>;
@group(0) @binding(3) var s_track_a: sampler;
@group(0) @binding(4) var t_track_a: texture_2d<f32>;
@group(0) @binding(5) var s_audio_spectrum: sampler;
@group(0) @binding(6) var t_audio_spectrum: texture_2d<f32>;
@group(0) @binding(7) var s_audio_waveform: sampler;
@group(0) @binding(8) var t_audio_waveform: texture_2d<f32>;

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
    let n_track_b_sample = textureSample(t_track_b, s_track_b, uv);
    let n_l3_result = length(u.param_p_vec3.xyz);
    let n_l2_result = length(u.param_p_vec2.xy);
    let n_track_a_sample = textureSample(t_track_a, s_track_a, u.param_p_vec2.xy);
    let n_audio_spectrum = textureSample(t_audio_spectrum, s_audio_spectrum, vec2<f32>(u.param_p_float.x, 0.5)).r;
    let n_audio_waveform = textureSample(t_audio_waveform, s_audio_waveform, vec2<f32>(n_l2_result, 0.5)).r;
    let n_sum2_result = (u.audio_audio.x + u.audio_audio.y);
    let n_sum_result = (n_audio_spectrum + n_audio_waveform);
    let n_sum3_result = (n_sum_result + n_sum2_result);
    let n_m1_result = mix(u.param_p_vec4, (u.param_p_vec4 * u.param_p_color), clamp(n_sum3_result, 0.0, 1.0));
    let n_m2_result = mix(n_m1_result, (vec4<f32>(1.0) - (vec4<f32>(1.0) - n_m1_result) * (vec4<f32>(1.0) - n_track_a_sample)), clamp(n_l3_result, 0.0, 1.0));
    let n_m3_result = mix(n_m2_result, max(n_m2_result, n_track_b_sample), clamp(n_track_b_sample.a, 0.0, 1.0));
    var color = n_m3_result;
    color.a = color.a * u.opacity.x;
    return color;
}
