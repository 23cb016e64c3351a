struct GraphUniforms {
    transform: mat4x4<f32>,
    // Only .x (opacity) is used — the rest is padding to keep this a 16-byte-aligned vec4, same
    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).
    opacity: vec4<f32>,
    time: vec4<f32>,
    param_a_1: vec4<f32>,
    param_a_1_2: vec4<f32>,
    audio_x_2: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: GraphUniforms;
@group(0) @binding(1) var s_x_spectrum: sampler;
@group(0) @binding(2) var t_x_spectrum: texture_2d<f32>;
@group(0) @binding(3) var s_x_2_spectrum: sampler;
@group(0) @binding(4) var t_x_2_spectrum: texture_2d<f32>;
@group(0) @binding(5) var s_x_2_waveform: sampler;
@group(0) @binding(6) var t_x_2_waveform: texture_2d<f32>;

fn ng_f32_bits(bits: u32) -> f32 {
    return bitcast<f32>(bits);
}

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
    let n_steep_color = vec4<f32>(mix(vec4<f32>(0.0, 0.0, 0.0, 0.0).rgb, vec3<f32>(select(1.0, mix(0.0, 1.0, f32(1.0)), vec4<f32>(0.0, 0.0, 0.0, 0.0).r <= -999999994495727286427992885035008.0), select(1.0, mix(0.0, 1.0, f32(1.0)), vec4<f32>(0.0, 0.0, 0.0, 0.0).g <= -999999994495727286427992885035008.0), select(1.0, mix(0.0, 1.0, f32(1.0)), vec4<f32>(0.0, 0.0, 0.0, 0.0).b <= -999999994495727286427992885035008.0)), clamp(0.0, 0.0, 1.0)), vec4<f32>(0.0, 0.0, 0.0, 0.0).a);
    let n_rgb2_color = vec4<f32>(ng_f32_bits(0x7fc00000u), 0.0, 0.0, 1.0);
    let n_m1_result = mix(vec4<f32>(0.0, 0.0, 0.0, 0.0), vec4<f32>(ng_f32_bits(0x7fc00000u), ng_f32_bits(0x7fc00000u), ng_f32_bits(0x7fc00000u), ng_f32_bits(0x7fc00000u)), clamp(0.0, 0.0, 1.0));
    let n_x_spectrum_sample = textureSample(t_x_spectrum, s_x_spectrum, uv);
    let n_x_2_spectrum = textureSample(t_x_2_spectrum, s_x_2_spectrum, vec2<f32>(0.0, 0.5)).r;
    let n_x_2_waveform = textureSample(t_x_2_waveform, s_x_2_waveform, vec2<f32>(0.0, 0.5)).r;
    let n_curve_color = vec4<f32>(mix(n_x_spectrum_sample.rgb, vec3<f32>(select(1.0, mix(ng_f32_bits(0xff800000u), 1.0, clamp((n_x_spectrum_sample.r - 0.0) / ng_f32_bits(0x7f800000u), 0.0, 1.0)), n_x_spectrum_sample.r <= ng_f32_bits(0x7f800000u)), select(1.0, mix(ng_f32_bits(0xff800000u), 1.0, clamp((n_x_spectrum_sample.g - 0.0) / ng_f32_bits(0x7f800000u), 0.0, 1.0)), n_x_spectrum_sample.g <= ng_f32_bits(0x7f800000u)), select(1.0, mix(ng_f32_bits(0xff800000u), 1.0, clamp((n_x_spectrum_sample.b - 0.0) / ng_f32_bits(0x7f800000u), 0.0, 1.0)), n_x_spectrum_sample.b <= ng_f32_bits(0x7f800000u))), clamp(u.param_a_1.x, 0.0, 1.0)), n_x_spectrum_sample.a);
    let n_ramp_color = select(vec4<f32>(0.0, 0.0, 1.0, 1.0), mix(vec4<f32>(ng_f32_bits(0x7f800000u), 0.0, 0.0, 1.0), vec4<f32>(0.0, 0.0, 1.0, 1.0), clamp((u.param_a_1_2.x - -300000000549775575777803994281145270272.0) / ng_f32_bits(0x7f800000u), 0.0, 1.0)), u.param_a_1_2.x <= 300000000549775575777803994281145270272.0);
    let n_m2_result = mix(n_m1_result, (n_m1_result + vec4<f32>(ng_f32_bits(0x7fc00000u), ng_f32_bits(0x7fc00000u), ng_f32_bits(0x7fc00000u), ng_f32_bits(0x7fc00000u))), clamp(0.0, 0.0, 1.0));
    let n_m3_result = mix(n_m2_result, (n_m2_result + n_ramp_color), clamp(0.0, 0.0, 1.0));
    let n_m4_result = mix(n_m3_result, (n_m3_result + n_curve_color), clamp(0.0, 0.0, 1.0));
    let n_rgb_color = vec4<f32>(ng_f32_bits(0x7f800000u), ng_f32_bits(0x7fc00000u), 0.0, u.audio_x_2.x);
    let n_m5_result = mix(n_m4_result, (n_m4_result * n_rgb_color), clamp(0.0, 0.0, 1.0));
    let n_m6_result = mix(n_m5_result, (n_m5_result - n_rgb2_color), clamp(0.0, 0.0, 1.0));
    let n_m7_result = mix(n_m6_result, max(n_m6_result, n_steep_color), clamp(0.0, 0.0, 1.0));
    var color = n_m7_result;
    color.a = color.a * u.opacity.x;
    return color;
}
