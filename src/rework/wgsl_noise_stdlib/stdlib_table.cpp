/*
 * Holds the WGSL source of eight noise functions as raw string literals, plus a constexpr table
 * that pairs each name with the names it calls and its text. Each dependency list is either empty
 * (the hashes) or holds one name. A gradient needs its hash, and a Perlin or simplex function
 * needs the gradient of its dimension. stdlib_table hands out the whole array, and
 * find_stdlib_function resolves one name for the closure code. The line breaks just inside each
 * R"wgsl( ... )wgsl" delimiter give every text its leading and trailing line break.
 */
#include "rework/wgsl_noise_stdlib/stdlib_table.h"

#include <array>

namespace velto::wgsl_noise_stdlib {
namespace {

// Hashes after the well-known "hash without sine" construction: no trigonometry, so the values
// are the same on every GPU that implements f32 arithmetic correctly.
constexpr std::string_view kHash21 = R"wgsl(
fn ng_hash21(p: vec2<f32>) -> f32 {
    var p3 = fract(vec3<f32>(p.x, p.y, p.x) * 0.1031);
    let d = dot(p3, p3.yzx + vec3<f32>(33.33, 33.33, 33.33));
    p3 = p3 + vec3<f32>(d, d, d);
    return fract((p3.x + p3.y) * p3.z);
}
)wgsl";

// The three-dimensional counterpart of ng_hash21: the cell's own coordinates replace the repeated
// x, and the final fract keeps the result in [0, 1). As a pure function of `p`, it gives one fixed
// value per lattice cell.
constexpr std::string_view kHash31 = R"wgsl(
fn ng_hash31(p: vec3<f32>) -> f32 {
    var p3 = fract(p * 0.1031);
    let d = dot(p3, p3.zyx + vec3<f32>(31.32, 31.32, 31.32));
    p3 = p3 + vec3<f32>(d, d, d);
    return fract((p3.x + p3.y) * p3.z);
}
)wgsl";

constexpr std::string_view kGrad2 = R"wgsl(
fn ng_grad2(cell: vec2<f32>) -> vec2<f32> {
    let angle = ng_hash21(cell) * 6.28318530718;
    return vec2<f32>(cos(angle), sin(angle));
}
)wgsl";

// A point spread uniformly over the unit sphere: z uniform in [-1, 1], the angle around z uniform.
constexpr std::string_view kGrad3 = R"wgsl(
fn ng_grad3(cell: vec3<f32>) -> vec3<f32> {
    let h1 = ng_hash31(cell);
    let h2 = ng_hash31(cell + vec3<f32>(19.19, 7.29, 3.14));
    let theta = h1 * 6.28318530718;
    let z = h2 * 2.0 - 1.0;
    let r = sqrt(max(1.0 - z * z, 0.0));
    return vec3<f32>(r * cos(theta), r * sin(theta), z);
}
)wgsl";

// The fade is the quintic 6f^5 - 15f^4 + 10f^3; the last factor scales the result towards [-1, 1].
constexpr std::string_view kPerlin2 = R"wgsl(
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
)wgsl";

// Perlin noise in three dimensions, built like ng_perlin2. The ramps of the eight cell corners'
// gradients are blended with the same quintic fade along x, then y, then z. At a lattice point f
// is 0, so the fade is 0 and every mix takes its first argument. The result is then n000 =
// dot(gradient, 0) = 0, and the same holds for ng_perlin2.
constexpr std::string_view kPerlin3 = R"wgsl(
fn ng_perlin3(p: vec3<f32>) -> f32 {
    let i = floor(p);
    let f = fract(p);
    let fade = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    let n000 = dot(ng_grad3(i + vec3<f32>(0.0, 0.0, 0.0)), f - vec3<f32>(0.0, 0.0, 0.0));
    let n100 = dot(ng_grad3(i + vec3<f32>(1.0, 0.0, 0.0)), f - vec3<f32>(1.0, 0.0, 0.0));
    let n010 = dot(ng_grad3(i + vec3<f32>(0.0, 1.0, 0.0)), f - vec3<f32>(0.0, 1.0, 0.0));
    let n110 = dot(ng_grad3(i + vec3<f32>(1.0, 1.0, 0.0)), f - vec3<f32>(1.0, 1.0, 0.0));
    let n001 = dot(ng_grad3(i + vec3<f32>(0.0, 0.0, 1.0)), f - vec3<f32>(0.0, 0.0, 1.0));
    let n101 = dot(ng_grad3(i + vec3<f32>(1.0, 0.0, 1.0)), f - vec3<f32>(1.0, 0.0, 1.0));
    let n011 = dot(ng_grad3(i + vec3<f32>(0.0, 1.0, 1.0)), f - vec3<f32>(0.0, 1.0, 1.0));
    let n111 = dot(ng_grad3(i + vec3<f32>(1.0, 1.0, 1.0)), f - vec3<f32>(1.0, 1.0, 1.0));
    let nx00 = mix(n000, n100, fade.x);
    let nx10 = mix(n010, n110, fade.x);
    let nx01 = mix(n001, n101, fade.x);
    let nx11 = mix(n011, n111, fade.x);
    let nxy0 = mix(nx00, nx10, fade.y);
    let nxy1 = mix(nx01, nx11, fade.y);
    return mix(nxy0, nxy1, fade.z) * 1.1547;
}
)wgsl";

// Skewing to the simplex grid (F2) and back (G2); each corner contributes a radial falloff
// (0.5 - r^2)^4 times its gradient's ramp.
constexpr std::string_view kSimplex2 = R"wgsl(
fn ng_simplex2(p: vec2<f32>) -> f32 {
    let f2 = 0.36602540378;
    let g2 = 0.21132486541;
    let s = (p.x + p.y) * f2;
    let i = floor(p + vec2<f32>(s, s));
    let t = (i.x + i.y) * g2;
    let x0 = p - (i - vec2<f32>(t, t));
    var i1 = vec2<f32>(1.0, 0.0);
    if (x0.y > x0.x) {
        i1 = vec2<f32>(0.0, 1.0);
    }
    let x1 = x0 - i1 + vec2<f32>(g2, g2);
    let x2 = x0 - vec2<f32>(1.0, 1.0) + vec2<f32>(2.0 * g2, 2.0 * g2);
    var n = 0.0;
    let t0 = 0.5 - dot(x0, x0);
    if (t0 > 0.0) {
        n = n + t0 * t0 * t0 * t0 * dot(ng_grad2(i), x0);
    }
    let t1 = 0.5 - dot(x1, x1);
    if (t1 > 0.0) {
        n = n + t1 * t1 * t1 * t1 * dot(ng_grad2(i + i1), x1);
    }
    let t2 = 0.5 - dot(x2, x2);
    if (t2 > 0.0) {
        n = n + t2 * t2 * t2 * t2 * dot(ng_grad2(i + vec2<f32>(1.0, 1.0)), x2);
    }
    return 70.0 * n;
}
)wgsl";

// i1 and i2 pick the middle two corners of the simplex that holds the point, by the order of
// its offset's components.
constexpr std::string_view kSimplex3 = R"wgsl(
fn ng_simplex3(p: vec3<f32>) -> f32 {
    let f3 = 0.33333333333;
    let g3 = 0.16666666667;
    let s = (p.x + p.y + p.z) * f3;
    let i = floor(p + vec3<f32>(s, s, s));
    let t = (i.x + i.y + i.z) * g3;
    let x0 = p - (i - vec3<f32>(t, t, t));
    var i1: vec3<f32>;
    var i2: vec3<f32>;
    if (x0.x >= x0.y) {
        if (x0.y >= x0.z) {
            i1 = vec3<f32>(1.0, 0.0, 0.0);
            i2 = vec3<f32>(1.0, 1.0, 0.0);
        } else if (x0.x >= x0.z) {
            i1 = vec3<f32>(1.0, 0.0, 0.0);
            i2 = vec3<f32>(1.0, 0.0, 1.0);
        } else {
            i1 = vec3<f32>(0.0, 0.0, 1.0);
            i2 = vec3<f32>(1.0, 0.0, 1.0);
        }
    } else {
        if (x0.y < x0.z) {
            i1 = vec3<f32>(0.0, 0.0, 1.0);
            i2 = vec3<f32>(0.0, 1.0, 1.0);
        } else if (x0.x < x0.z) {
            i1 = vec3<f32>(0.0, 1.0, 0.0);
            i2 = vec3<f32>(0.0, 1.0, 1.0);
        } else {
            i1 = vec3<f32>(0.0, 1.0, 0.0);
            i2 = vec3<f32>(1.0, 1.0, 0.0);
        }
    }
    let x1 = x0 - i1 + vec3<f32>(g3, g3, g3);
    let x2 = x0 - i2 + vec3<f32>(2.0 * g3, 2.0 * g3, 2.0 * g3);
    let x3 = x0 - vec3<f32>(1.0, 1.0, 1.0) + vec3<f32>(3.0 * g3, 3.0 * g3, 3.0 * g3);
    var n = 0.0;
    let t0 = 0.6 - dot(x0, x0);
    if (t0 > 0.0) {
        n = n + t0 * t0 * t0 * t0 * dot(ng_grad3(i), x0);
    }
    let t1 = 0.6 - dot(x1, x1);
    if (t1 > 0.0) {
        n = n + t1 * t1 * t1 * t1 * dot(ng_grad3(i + i1), x1);
    }
    let t2 = 0.6 - dot(x2, x2);
    if (t2 > 0.0) {
        n = n + t2 * t2 * t2 * t2 * dot(ng_grad3(i + i2), x2);
    }
    let t3 = 0.6 - dot(x3, x3);
    if (t3 > 0.0) {
        n = n + t3 * t3 * t3 * t3 * dot(ng_grad3(i + vec3<f32>(1.0, 1.0, 1.0)), x3);
    }
    return 32.0 * n;
}
)wgsl";

// One-name dependency lists for the table's spans, kept at namespace scope with static storage so
// the spans in kTable never dangle. Each list names only the function called directly: ng_perlin2
// lists ng_grad2 alone, and ng_hash21 arrives through ng_grad2's own list when the closure
// recurses.
constexpr std::array<std::string_view, 1> kNeedsHash21{"ng_hash21"};
constexpr std::array<std::string_view, 1> kNeedsHash31{"ng_hash31"};
constexpr std::array<std::string_view, 1> kNeedsGrad2{"ng_grad2"};
constexpr std::array<std::string_view, 1> kNeedsGrad3{"ng_grad3"};

// The table in the order stdlib_table reports and find_stdlib_function searches; an empty {} gives
// the hashes an empty dependency span. Every dependency name must match an entry's name exactly,
// or stdlib_functions_for fails when it reaches it. Adding an entry also means raising the size 8,
// because surplus initializers do not compile.
constexpr std::array<StdlibFunction, 8> kTable{{
    {"ng_hash21", {}, kHash21},
    {"ng_hash31", {}, kHash31},
    {"ng_grad2", kNeedsHash21, kGrad2},
    {"ng_grad3", kNeedsHash31, kGrad3},
    {"ng_perlin2", kNeedsGrad2, kPerlin2},
    {"ng_perlin3", kNeedsGrad3, kPerlin3},
    {"ng_simplex2", kNeedsGrad2, kSimplex2},
    {"ng_simplex3", kNeedsGrad3, kSimplex3},
}};

}  // namespace

// The std::array converts to a span over static storage, valid for the whole run of the program.
std::span<const StdlibFunction> stdlib_table() { return kTable; }

// A linear scan over the eight entries; names are distinct, so at most one matches. The pointer
// refers to static storage, and nullptr lets the caller report an unknown name.
const StdlibFunction* find_stdlib_function(std::string_view name) {
  for (const StdlibFunction& entry : kTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace velto::wgsl_noise_stdlib
