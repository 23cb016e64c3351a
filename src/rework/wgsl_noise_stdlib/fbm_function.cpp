/*
 * Assembles the WGSL text of one fbm function by appending fixed template pieces around the three
 * spliced-in names; the names are not checked, so they must already be valid WGSL.
 */
#include "rework/wgsl_noise_stdlib/fbm_function.h"

namespace velto::wgsl_noise_stdlib {

std::string fbm_function_wgsl(std::string_view fbm_name, std::string_view position_type,
                              std::string_view base_name) {
  std::string text;
  text.reserve(640);
  text += "\nfn ";
  text += fbm_name;
  text += "(p: ";
  text += position_type;
  text += ", scale: f32, octaves: f32, lacunarity: f32, gain: f32) -> f32 {\n";
  // Each octave adds amplitude * base(p * frequency), then multiplies frequency by lacunarity and
  // amplitude by gain, and the sum is divided by the total weight. For example, gain 0.5 and
  // octaves 3.7 give 3 octaves weighted 1, 0.5 and 0.25, so norm is 1.75.
  text +=
      "    var amplitude = 1.0;\n"
      "    var frequency = scale;\n"
      "    var sum = 0.0;\n"
      "    var norm = 0.0;\n"
      "    let n_octaves = min(i32(octaves), 8);\n"
      "    for (var i = 0; i < n_octaves; i = i + 1) {\n"
      "        sum = sum + amplitude * ";
  text += base_name;
  text +=
      "(p * frequency);\n"
      "        norm = norm + amplitude;\n"
      "        frequency = frequency * lacunarity;\n"
      "        amplitude = amplitude * gain;\n"
      "    }\n"
      "    if (norm > 0.0) {\n"
      "        return sum / norm;\n"
      "    }\n"
      "    return 0.0;\n"
      "}\n";
  return text;
}

}  // namespace velto::wgsl_noise_stdlib
