/*
 * Tests the WGSL noise library: its fixed table of hash, gradient, Perlin and simplex functions,
 * the fbm text built from a template, and the closure that gathers a function together with
 * everything it calls. The table is checked entry by entry for order, dependencies, signature line
 * and framing newlines, and lookup by name must hand back the table's own entry. A golden file
 * freezes the joined library texts and all four fbm variants. The closure tests fill one
 * StdlibSelection through repeated calls, then turn its names and added texts into an ordered
 * source list with stdlib_sources, which reports bad input as an error value.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "golden.h"
#include "rework/wgsl_noise_stdlib/fbm_function.h"
#include "rework/wgsl_noise_stdlib/stdlib_closure.h"
#include "rework/wgsl_noise_stdlib/stdlib_table.h"

namespace velto::wgsl_noise_stdlib {
namespace {

// Returns the text between the first and second newline, which for a library text that opens with
// "\n" is its fn signature; for "\nfn f() {\n}\n" it returns "fn f() {".
std::string second_line(std::string_view text) {
  const std::size_t start = text.find('\n') + 1;
  return std::string(text.substr(start, text.find('\n', start) - start));
}

TEST(NoiseTable, EntriesInOrderWithTheirSignaturesAndDependencies) {
  struct Row {
    std::string_view name;
    std::vector<std::string_view> deps;
    std::string_view signature;
  };
  // Expected table in its exact order; every dependency named here is an entry listed above it.
  const std::vector<Row> rows = {
      {"ng_hash21", {}, "fn ng_hash21(p: vec2<f32>) -> f32 {"},
      {"ng_hash31", {}, "fn ng_hash31(p: vec3<f32>) -> f32 {"},
      {"ng_grad2", {"ng_hash21"}, "fn ng_grad2(cell: vec2<f32>) -> vec2<f32> {"},
      {"ng_grad3", {"ng_hash31"}, "fn ng_grad3(cell: vec3<f32>) -> vec3<f32> {"},
      {"ng_perlin2", {"ng_grad2"}, "fn ng_perlin2(p: vec2<f32>) -> f32 {"},
      {"ng_perlin3", {"ng_grad3"}, "fn ng_perlin3(p: vec3<f32>) -> f32 {"},
      {"ng_simplex2", {"ng_grad2"}, "fn ng_simplex2(p: vec2<f32>) -> f32 {"},
      {"ng_simplex3", {"ng_grad3"}, "fn ng_simplex3(p: vec3<f32>) -> f32 {"},
  };
  const auto table = stdlib_table();
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(table[i].name, rows[i].name);
    // deps is copied into a vector so that it compares with the row's list as a whole.
    EXPECT_EQ(std::vector<std::string_view>(table[i].deps.begin(), table[i].deps.end()), rows[i].deps);
    EXPECT_EQ(second_line(table[i].wgsl), rows[i].signature);
    EXPECT_TRUE(table[i].wgsl.starts_with("\n"));
    EXPECT_TRUE(table[i].wgsl.ends_with("}\n"));
    // Pointer equality: the lookup must return the entry inside the table, not an equal copy.
    EXPECT_EQ(find_stdlib_function(rows[i].name), &table[i]);
  }
  // fbm functions are not table entries; their text comes only from fbm_function_wgsl.
  EXPECT_EQ(find_stdlib_function("ng_fbm_perlin2"), nullptr);
}

// octaves is truncated to i32 and capped at 8, and the sum is divided by the total amplitude; with
// octaves 3 and gain 0.5 the norm is 1 + 0.5 + 0.25 = 1.75, and with octaves below 1 the loop
// never runs, norm stays 0 and the result is 0.0.
TEST(NoiseTable, FbmTextFollowsItsTemplateLineForLine) {
  EXPECT_EQ(fbm_function_wgsl("ng_fbm_simplex3", "vec3<f32>", "ng_simplex3"),
            "\n"
            "fn ng_fbm_simplex3(p: vec3<f32>, scale: f32, octaves: f32, lacunarity: f32, gain: f32) -> f32 {\n"
            "    var amplitude = 1.0;\n"
            "    var frequency = scale;\n"
            "    var sum = 0.0;\n"
            "    var norm = 0.0;\n"
            "    let n_octaves = min(i32(octaves), 8);\n"
            "    for (var i = 0; i < n_octaves; i = i + 1) {\n"
            "        sum = sum + amplitude * ng_simplex3(p * frequency);\n"
            "        norm = norm + amplitude;\n"
            "        frequency = frequency * lacunarity;\n"
            "        amplitude = amplitude * gain;\n"
            "    }\n"
            "    if (norm > 0.0) {\n"
            "        return sum / norm;\n"
            "    }\n"
            "    return 0.0;\n"
            "}\n");
}

// The function bodies are ours (the maths is fixed, the text is not): freeze them so that a change
// shows up as a reviewed golden diff, and so that every shader digest stays stable.
TEST(NoiseTable, LibraryTextsMatchTheirGoldenFile) {
  // Golden text: the table entries joined by single newlines, then the fbm functions in the order
  // perlin2, perlin3, simplex2, simplex3.
  std::string all;
  for (const StdlibFunction& entry : stdlib_table()) {
    if (!all.empty()) all += "\n";
    all += entry.wgsl;
  }
  for (const char* basis : {"perlin", "simplex"}) {
    for (const char* dim : {"2", "3"}) {
      const std::string base = std::string("ng_") + basis + dim;
      const std::string type = std::string("vec") + dim + "<f32>";
      all += "\n";
      all += fbm_function_wgsl(std::string("ng_fbm_") + basis + dim, type, base);
    }
  }
  node_graph_test::expect_golden("noise_library.wgsl", all);
}

// Feeds every name into one shared selection and returns its accumulated names; an unknown name
// fails the test and is skipped.
std::vector<std::string> closure_of(std::initializer_list<std::string_view> needs) {
  StdlibSelection selection;
  for (std::string_view need : needs) {
    const StdlibFunction* entry = find_stdlib_function(need);
    EXPECT_NE(entry, nullptr) << need;
    if (entry == nullptr) continue;
    EXPECT_TRUE(stdlib_functions_for(*entry, selection).ok());
  }
  return selection.names;
}

TEST(NoiseClosure, EveryFunctionOnceAfterWhatItCallsInOrderOfFirstUse) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(closure_of({"ng_perlin2"}), (Names{"ng_hash21", "ng_grad2", "ng_perlin2"}));
  EXPECT_EQ(closure_of({"ng_simplex3"}), (Names{"ng_hash31", "ng_grad3", "ng_simplex3"}));
  EXPECT_EQ(closure_of({"ng_perlin2", "ng_perlin2"}), (Names{"ng_hash21", "ng_grad2", "ng_perlin2"}));
  EXPECT_EQ(closure_of({"ng_perlin2", "ng_simplex2"}),
            (Names{"ng_hash21", "ng_grad2", "ng_perlin2", "ng_simplex2"}));
  // simplex3 pulls in hash31 and grad3, perlin2 then adds hash21 and grad2, and perlin3 adds only
  // itself because grad3 is already present.
  EXPECT_EQ(closure_of({"ng_simplex3", "ng_perlin2", "ng_perlin3"}),
            (Names{"ng_hash31", "ng_grad3", "ng_simplex3", "ng_hash21", "ng_grad2", "ng_perlin2",
                   "ng_perlin3"}));
}

TEST(NoiseClosure, SourcesComeOutInListOrderAndAddedTextsJoinTheList) {
  StdlibSelection selection;
  ASSERT_TRUE(stdlib_functions_for(*find_stdlib_function("ng_perlin2"), selection).ok());
  // The added text takes the next place in the name list, after perlin2's three names.
  add_stdlib_text("ng_fbm_perlin2", "FBM", selection);
  add_stdlib_text("ng_fbm_perlin2", "SECOND", selection);  // already there: ignored
  // Only simplex2 is added here, since grad2 and hash21 are already selected, giving five names in
  // all.
  ASSERT_TRUE(stdlib_functions_for(*find_stdlib_function("ng_simplex2"), selection).ok());
  auto sources = stdlib_sources(selection.names, selection.texts);
  ASSERT_TRUE(sources.ok()) << sources.error();
  ASSERT_EQ(sources->size(), 5U);
  EXPECT_EQ((*sources)[0], find_stdlib_function("ng_hash21")->wgsl);
  EXPECT_EQ((*sources)[3], "FBM");
  EXPECT_EQ((*sources)[4], find_stdlib_function("ng_simplex2")->wgsl);
  EXPECT_TRUE(selection.texts.empty());
}

TEST(NoiseClosure, InternalErrorsAreReportedNotFatal) {
  constexpr std::array<std::string_view, 1> kMissing{"ng_nowhere"};
  // An entry whose dependency is not in the table, built by hand to reach the error path.
  const StdlibFunction broken{"ng_broken", kMissing, "\nfn ng_broken() {}\n"};
  StdlibSelection selection;
  auto added = stdlib_functions_for(broken, selection);
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "stdlib dep name must match a known function");

  std::map<std::string, std::string, std::less<>> texts{{"a", "A"}};
  // A name listed twice is an error.
  EXPECT_FALSE(stdlib_sources({"a", "a"}, texts).ok());
  // The map is refilled because the failed call may already have taken its entries out.
  texts = {{"a", "A"}};
  // A name with neither a table entry nor an added text is an error.
  EXPECT_FALSE(stdlib_sources({"b"}, texts).ok());
}

}  // namespace
}  // namespace velto::wgsl_noise_stdlib
