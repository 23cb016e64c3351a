struct GraphUniforms {
    transform: mat4x4<f32>,
    // Only .x (opacity) is used — the rest is padding to keep this a 16-byte-aligned vec4, same
    // convention as the plain per-clip pipeline's own Uniforms struct (see shader.wgsl).
    opacity: vec4<f32>,
    time: vec4<f32>,
};

@group(0) @binding(0) var<uniform> u: GraphUniforms;

fn ng_hash21(p: vec2<f32>) -> f32 {
    var p3 = fract(vec3<f32>(p.x, p.y, p.x) * 0.1031);
    let d = dot(p3, p3.yzx + vec3<f32>(33.33, 33.33, 33.33));
    p3 = p3 + vec3<f32>(d, d, d);
    return fract((p3.x + p3.y) * p3.z);
}


fn ng_grad2(cell: vec2<f32>) -> vec2<f32> {
    let angle = ng_hash21(cell) * 6.28318530718;
    return vec2<f32>(cos(angle), sin(angle));
}


fn ng_perlin2(p: vec2<f32>) -> f32 {
    let i = floor(p);
    let f = fract(p);
    let fade = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    let n00 = dot(ng_grad2(i + vec2<f32>(0.0, 0.0)), f - vec2<f32>(0.0, 0.0));
    let n10 = dot(ng_grad2(i + vec2<f32>(1.0, 0.0)), f - vec2<f32>(1.0, 0.0));
    let n01 = dot(ng_grad2(i + vec2<f32>(0.0, 1.0)), f - vec2<f32>(0.0, 1.0));
    let n11 = dot(ng_grad2(i + vec2<f32>(1.0, 1.0)), f - vec2<f32>(1.0, 1.0));
    let nx0 = mix(n00, n10, fade.x);
    let nx1 = mix(n01, n11, fade.x);
    return mix(nx0, nx1, fade.y) * 1.4142135;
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
    let n_nz_value = ng_perlin2((uv) * (0.0));
    let n_rgb_color = vec4<f32>(n_nz_value, 0.0, 0.0, 1.0);
    var color = n_rgb_color;
    color.a = color.a * u.opacity.x;
    return color;
}
