/*
 * Holds the quad shader's WGSL source as a compile-time string. The vertex stage draws two
 * triangles from six fixed corners indexed by vertex_index, with no vertex buffer, and maps each
 * corner through the uniform transform. The fragment stage keeps the sampled colour and multiplies
 * its alpha by opacity.x.
 */
#pragma once
// shader.wgsl: the quad shader that draws every clip visual.

namespace velto::gpu {

// Texture coordinates come from the corner as (x, y) × 0.5 + 0.5. Corner (-1, -1) gets (0, 0), the
// top-left texel, and corner (1, 1) gets (1, 1), the bottom-right. A draw must use exactly six
// vertices.
inline constexpr const char* kQuadShaderWgsl = R"wgsl(// One textured quad per active clip, drawn back to front in track order with alpha blending.
// `transform` folds in the clip's decoded-frame size and the turn its file's display matrix asks
// for, its x, y, scale and rotation, the fit of the project canvas inside the preview rectangle,
// and that rectangle's place in the window.

struct Uniforms {
  transform: mat4x4<f32>,
  opacity: vec4<f32>,
};

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) tex_coords: vec2<f32>,
};

@group(0) @binding(0) var my_texture: texture_2d<f32>;
@group(0) @binding(1) var my_sampler: sampler;
@group(0) @binding(2) var<uniform> u: Uniforms;

@vertex
fn vs_main(@builtin(vertex_index) vertex_index: u32) -> VertexOutput {
  // Local space: x to the right, y downwards; y = -1 is the frame's top row (texture v = 0).
  var corners = array<vec2<f32>, 6>(
    vec2<f32>(-1.0, 1.0),
    vec2<f32>(1.0, 1.0),
    vec2<f32>(-1.0, -1.0),
    vec2<f32>(1.0, 1.0),
    vec2<f32>(-1.0, -1.0),
    vec2<f32>(1.0, -1.0),
  );
  let corner = corners[vertex_index];
  var out: VertexOutput;
  out.position = u.transform * vec4<f32>(corner.x, corner.y, 0.0, 1.0);
  out.tex_coords = vec2<f32>(corner.x * 0.5 + 0.5, corner.y * 0.5 + 0.5);
  return out;
}

@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4<f32> {
  let sample = textureSample(my_texture, my_sampler, in.tex_coords);
  return vec4<f32>(sample.rgb, sample.a * u.opacity.x);
}
)wgsl";

}  // namespace velto::gpu
