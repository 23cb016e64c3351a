
fn ng_hash21(p: vec2<f32>) -> f32 {
    var p3 = fract(vec3<f32>(p.x, p.y, p.x) * 0.1031);
    let d = dot(p3, p3.yzx + vec3<f32>(33.33, 33.33, 33.33));
    p3 = p3 + vec3<f32>(d, d, d);
    return fract((p3.x + p3.y) * p3.z);
}


fn ng_hash31(p: vec3<f32>) -> f32 {
    var p3 = fract(p * 0.1031);
    let d = dot(p3, p3.zyx + vec3<f32>(31.32, 31.32, 31.32));
    p3 = p3 + vec3<f32>(d, d, d);
    return fract((p3.x + p3.y) * p3.z);
}


fn ng_grad2(cell: vec2<f32>) -> vec2<f32> {
    let angle = ng_hash21(cell) * 6.28318530718;
    return vec2<f32>(cos(angle), sin(angle));
}


fn ng_grad3(cell: vec3<f32>) -> vec3<f32> {
    let h1 = ng_hash31(cell);
    let h2 = ng_hash31(cell + vec3<f32>(19.19, 7.29, 3.14));
    let theta = h1 * 6.28318530718;
    let z = h2 * 2.0 - 1.0;
    let r = sqrt(max(1.0 - z * z, 0.0));
    return vec3<f32>(r * cos(theta), r * sin(theta), z);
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


fn ng_fbm_perlin2(p: vec2<f32>, scale: f32, octaves: f32, lacunarity: f32, gain: f32) -> f32 {
    var amplitude = 1.0;
    var frequency = scale;
    var sum = 0.0;
    var norm = 0.0;
    let n_octaves = min(i32(octaves), 8);
    for (var i = 0; i < n_octaves; i = i + 1) {
        sum = sum + amplitude * ng_perlin2(p * frequency);
        norm = norm + amplitude;
        frequency = frequency * lacunarity;
        amplitude = amplitude * gain;
    }
    if (norm > 0.0) {
        return sum / norm;
    }
    return 0.0;
}


fn ng_fbm_perlin3(p: vec3<f32>, scale: f32, octaves: f32, lacunarity: f32, gain: f32) -> f32 {
    var amplitude = 1.0;
    var frequency = scale;
    var sum = 0.0;
    var norm = 0.0;
    let n_octaves = min(i32(octaves), 8);
    for (var i = 0; i < n_octaves; i = i + 1) {
        sum = sum + amplitude * ng_perlin3(p * frequency);
        norm = norm + amplitude;
        frequency = frequency * lacunarity;
        amplitude = amplitude * gain;
    }
    if (norm > 0.0) {
        return sum / norm;
    }
    return 0.0;
}


fn ng_fbm_simplex2(p: vec2<f32>, scale: f32, octaves: f32, lacunarity: f32, gain: f32) -> f32 {
    var amplitude = 1.0;
    var frequency = scale;
    var sum = 0.0;
    var norm = 0.0;
    let n_octaves = min(i32(octaves), 8);
    for (var i = 0; i < n_octaves; i = i + 1) {
        sum = sum + amplitude * ng_simplex2(p * frequency);
        norm = norm + amplitude;
        frequency = frequency * lacunarity;
        amplitude = amplitude * gain;
    }
    if (norm > 0.0) {
        return sum / norm;
    }
    return 0.0;
}


fn ng_fbm_simplex3(p: vec3<f32>, scale: f32, octaves: f32, lacunarity: f32, gain: f32) -> f32 {
    var amplitude = 1.0;
    var frequency = scale;
    var sum = 0.0;
    var norm = 0.0;
    let n_octaves = min(i32(octaves), 8);
    for (var i = 0; i < n_octaves; i = i + 1) {
        sum = sum + amplitude * ng_simplex3(p * frequency);
        norm = norm + amplitude;
        frequency = frequency * lacunarity;
        amplitude = amplitude * gain;
    }
    if (norm > 0.0) {
        return sum / norm;
    }
    return 0.0;
}
