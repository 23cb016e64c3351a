/*
 * Tests constant folding for node graph code generation. It covers element-wise arithmetic on
 * Constant vectors, min and max with NaN handling, a clamp that can decline to fold, vector
 * reductions, and the fold_math and fold_vector_math dispatchers over each math operation. The
 * dispatchers return an error when their inputs break an arity or width rule, and an empty
 * optional when a node cannot be folded. A second part checks noise_library_text, which joins
 * shader function texts for the requested noise kinds, emitting each helper once, in order of
 * first need. Exact equality is used throughout, so signed zeros and last-bit differences count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rework/node_graph_codegen/constant_folding.h"

namespace velto::node_graph_codegen {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ConstantFolding, ElementWiseOverTheShorterOperand) {
  // The operands have lengths 2 and 3, and folding runs over the shorter: {1,2}+{10,20,30} gives
  // {11,22}.
  EXPECT_EQ(fold_add(Constant{1, 2}, Constant{10, 20, 30}), (Constant{11, 22}));
  EXPECT_EQ(fold_subtract(Constant{1, 2, 3}, Constant{1, 1, 1}), (Constant{0, 1, 2}));
  EXPECT_EQ(fold_multiply(Constant{2, 3}, Constant{4, 5}), (Constant{8, 15}));
  // Mixing {0,0} toward {2,4} at t=0.5 lands halfway: {1,2}.
  EXPECT_EQ(fold_mix(Constant{0, 0}, Constant{2, 4}, 0.5), (Constant{1, 2}));
  // Division by zero follows IEEE rules: 1/0 is +inf, -1/0 is -inf and 0/0 is NaN.
  const Constant divided = fold_divide(Constant{1, -1, 0}, Constant{0, 0, 0});
  EXPECT_EQ(divided[0], kInf);
  EXPECT_EQ(divided[1], -kInf);
  EXPECT_TRUE(std::isnan(divided[2]));
}

TEST(ConstantFolding, MixIsComputedInItsOwnFormForBitExactResults) {
  // (b - a) * t + a differs from a * (1 - t) + b * t in the last bit for these values.
  const double a = 0.1;
  const double b = 0.7;
  const double t = 0.3;
  // The expectation spells out the exact form (b - a) * t + a, so any algebraically equal rewrite
  // in fold_mix would fail here.
  EXPECT_EQ(fold_mix(Constant{a}, Constant{b}, t)[0], (b - a) * t + a);
}

TEST(ConstantFolding, MinAndMaxIgnoreNanAndPreferTheSecondOnTies) {
  struct Case {
    double a, b, min, max;
  };
  // A NaN operand yields the other operand. On equal values, including 0.0 against -0.0, which
  // compare equal, the second operand is returned, and the sign of zero shows which one was
  // picked.
  const Case cases[] = {
      {kNan, 2, 2, 2},
      {2, kNan, 2, 2},
      {1, 2, 1, 2},
      {0.0, -0.0, -0.0, -0.0},
      {-0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(fold_min(Constant{c.a}, Constant{c.b}), Constant{c.min});
    EXPECT_EQ(fold_max(Constant{c.a}, Constant{c.b}), Constant{c.max});
  }
  // Only when both operands are NaN is the result NaN.
  EXPECT_TRUE(std::isnan(min_ignoring_nan(kNan, kNan)));
}

TEST(ConstantFolding, ClampHasAValueUnlessABoundIsNaN) {
  // fold_clamp_scalar returns an optional: 5 clamped to [0,1] gives 1, and the lo == hi case gives
  // that bound.
  EXPECT_EQ(fold_clamp_scalar(5, 0, 1), 1.0);
  EXPECT_EQ(fold_clamp_scalar(-5, 0, 1), 0.0);
  EXPECT_EQ(fold_clamp_scalar(0.5, 0, 1), 0.5);
  EXPECT_EQ(fold_clamp_scalar(3, 2, 2), 2.0);
  // A NaN input is not a bound, so the clamp still folds, and the result is NaN.
  EXPECT_TRUE(std::isnan(*fold_clamp_scalar(kNan, 0, 1)));
  // Unordered bounds give min(max(x, lo), hi), the upper bound: the compiler would reject such a
  // clamp of constants.
  EXPECT_EQ(fold_clamp_scalar(0.5, 1, 0), 0.0);
  // With lo=1 and hi=0, max(-5, 1) is 1 and min(1, 0) is 0.
  EXPECT_EQ(fold_clamp_scalar(-5, 1, 0), 0.0);
  EXPECT_TRUE(std::isnan(*fold_clamp_scalar(kNan, 1, 0)));
  // A NaN bound in either position leaves the clamp unfolded.
  EXPECT_FALSE(fold_clamp_scalar(0.5, kNan, 1).has_value());
  EXPECT_FALSE(fold_clamp_scalar(0.5, 0, kNan).has_value());
}

TEST(ConstantFolding, ReductionsAndCross) {
  const Constant a{1, 2, 3, 4};
  const Constant b{5, 6, 7, 8};
  // The width argument limits the summed components: 1*5+2*6=17, +3*7=38, +4*8=70.
  EXPECT_EQ(fold_dot(a, b, 2), 17.0);
  EXPECT_EQ(fold_dot(a, b, 3), 38.0);
  EXPECT_EQ(fold_dot(a, b, 4), 70.0);
  EXPECT_EQ(fold_squared_length(Constant{3, 4}, 2), 25.0);
  // The differences are (1,2,2), whose squared sum is 9.
  EXPECT_EQ(fold_squared_distance(Constant{1, 1, 1}, Constant{2, 3, 3}, 3), 9.0);
  EXPECT_EQ(fold_cross(Constant{1, 0, 0}, Constant{0, 1, 0}), (Constant{0, 0, 1}));
  // Swapping the operands of the cross product negates the result.
  EXPECT_EQ(fold_cross(Constant{0, 1, 0}, Constant{1, 0, 0}), (Constant{0, 0, -1}));
  // {3,4} with width 2 becomes {0.6, 0.8}.
  EXPECT_EQ(fold_normalize(Constant{3, 4}, 2, 5), (Constant{0.6, 0.8}));
  EXPECT_EQ(fold_normalize(Constant{3, 4}, 3, 5).size, 2U);  // never reads past the list
}

}  // namespace
}  // namespace velto::node_graph_codegen

#include "rework/node_graph_codegen/math_rules.h"
#include "rework/node_graph_codegen/noise_functions.h"

namespace velto::node_graph_codegen {
namespace {

using model::MathOp;
using model::VectorMathOp;

// Each case has to pass both layers: the status must be ok and the optional must hold a value.
TEST(FoldMath, EveryOperation) {
  struct Case {
    MathOp op;
    std::vector<double> inputs;
    double expected;
  };
  // Absolute of -0.0 compares equal to 0, and Fract(-1.25) = -1.25 - floor(-1.25) = 0.75.
  const Case cases[] = {
      {MathOp::Add, {1.5, 2}, 3.5},
      {MathOp::Subtract, {1.5, 2}, -0.5},
      {MathOp::Multiply, {1.5, 2}, 3},
      {MathOp::Divide, {1, 0}, kInf},
      {MathOp::Sin, {0.5}, std::sin(0.5)},
      {MathOp::Cos, {0}, 1},
      {MathOp::Pow, {2, 10}, 1024},
      {MathOp::Clamp, {kNan, 0, 1}, kNan},
      {MathOp::Clamp, {7, 0, 1}, 1},
      {MathOp::Mix, {2, 4, 0.25}, 2.5},
      {MathOp::Min, {kNan, 2}, 2},
      {MathOp::Max, {2, kNan}, 2},
      {MathOp::Absolute, {-0.0}, 0},
      {MathOp::Floor, {-1.5}, -2},
      {MathOp::Fract, {-1.25}, 0.75},
      {MathOp::Sqrt, {-1}, kNan},
      {MathOp::Modulo, {-1, 3}, 2},  // a - floor(a / b) * b takes the divisor's sign
      {MathOp::Modulo, {5.5, 2}, 1.5},
  };
  for (const Case& c : cases) {
    // The trace names the operation by indexing kMathOpWords with the enum's value.
    SCOPED_TRACE(model::kMathOpWords[static_cast<std::size_t>(c.op)]);
    auto folded = fold_math(c.op, c.inputs);
    ASSERT_TRUE(folded.ok());
    ASSERT_TRUE(folded->has_value());
    // NaN never equals itself, so NaN expectations are checked with isnan.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(**folded));
    } else {
      EXPECT_EQ(**folded, c.expected);
    }
  }
  // With reversed bounds the result is the upper bound 0, as with fold_clamp_scalar.
  EXPECT_EQ(fold_math(MathOp::Clamp, {0.5, 1, 0})->value(), 0.0);
  EXPECT_FALSE(fold_math(MathOp::Clamp, {0.5, kNan, 0})->has_value());
  // Add with a single input breaks its arity, so the dispatcher reports an error instead of
  // folding.
  EXPECT_FALSE(fold_math(MathOp::Add, {1}).ok());
}

TEST(FoldVectorMath, EveryOperation) {
  struct Case {
    VectorMathOp op;
    std::size_t width;
    std::vector<Constant> inputs;
    Constant expected;
  };
  // Dot, Length and Distance give one-component results. Normalize gives zeros for a zero vector
  // and for a vector with a NaN component. The Min row shows -0.0 winning as the second operand.
  const Case cases[] = {
      {VectorMathOp::Add, 2, {{1, 2}, {3, 4, 5}}, {4, 6}},
      {VectorMathOp::Subtract, 3, {{1, 2, 3}, {3, 2, 1}}, {-2, 0, 2}},
      {VectorMathOp::Multiply, 2, {{1, 2}, {3, 4}}, {3, 8}},
      {VectorMathOp::Divide, 2, {{1, -1}, {0, 0}}, {kInf, -kInf}},
      {VectorMathOp::Dot, 4, {{1, 2, 3, 4}, {1, 1, 1, 1}}, {10}},
      {VectorMathOp::Cross, 3, {{1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
      {VectorMathOp::Mix, 2, {{0, 0}, {2, 4}, {0.5}}, {1, 2}},
      {VectorMathOp::Min, 2, {{0.0, kNan}, {-0.0, 3}}, {-0.0, 3}},
      {VectorMathOp::Max, 2, {{kNan, 1}, {2, 1}}, {2, 1}},
      {VectorMathOp::Clamp, 3, {{-1, 0.5, 9}, {0, 0, 0}, {1, 1, 1}}, {0, 0.5, 1}},
      {VectorMathOp::Normalize, 2, {{3, 4}}, {0.6, 0.8}},
      {VectorMathOp::Normalize, 3, {{0, 0, 0}}, {0, 0, 0}},
      {VectorMathOp::Normalize, 2, {{kNan, 1}}, {0, 0}},
      {VectorMathOp::Length, 2, {{3, 4}}, {5}},
      {VectorMathOp::Distance, 3, {{1, 1, 1}, {2, 3, 3}}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(model::kVectorMathOpWords[static_cast<std::size_t>(c.op)]);
    auto folded = fold_vector_math(c.op, c.width, c.inputs);
    ASSERT_TRUE(folded.ok()) << folded.error();
    ASSERT_TRUE(folded->has_value());
    EXPECT_EQ(**folded, c.expected);
  }
  // Unordered bounds fold to the upper bound; a NaN bound leaves the node to the shader.
  EXPECT_EQ(fold_vector_math(VectorMathOp::Clamp, 2, {{0, 0}, {1, 0}, {0, 1}})->value(), (Constant{0, 0}));
  EXPECT_FALSE(fold_vector_math(VectorMathOp::Clamp, 2, {{0, 0}, {kNan, 0}, {0, 1}})->has_value());
  // Broken invariants are errors, never reads past a vector's end.
  EXPECT_FALSE(fold_vector_math(VectorMathOp::Dot, 3, {{1, 2}, {1, 2}}).ok());
  // Cross requires three components in both operands, and Mix requires a third input for t.
  EXPECT_FALSE(fold_vector_math(VectorMathOp::Cross, 3, {{1, 2}, {1, 2, 3}}).ok());
  EXPECT_FALSE(fold_vector_math(VectorMathOp::Mix, 2, {{1, 2}, {1, 2}}).ok());
}

TEST(NoiseLibraryText, FbmFunctionFollowsItsBaseClosureAndEachTextComesOnce) {
  using model::NoiseBasis;
  using model::NoiseDim;
  // This collects the name after each "\nfn " up to its opening parenthesis, in the order the
  // functions appear in the text.
  const auto names = [](const std::vector<NoiseNeed>& needs) {
    auto text = noise_library_text(needs);
    EXPECT_TRUE(text.ok());
    std::vector<std::string> found;
    for (std::size_t at = text->find("\nfn "); at != std::string::npos; at = text->find("\nfn ", at + 1)) {
      found.push_back(text->substr(at + 4, text->find('(', at) - at - 4));
    }
    return found;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names({}), Names{});
  // Hash and gradient helpers come before the noise that uses them, and the fbm text follows its
  // base noise.
  EXPECT_EQ(names({{NoiseBasis::Perlin, NoiseDim::Two, true}, {NoiseBasis::Simplex, NoiseDim::Two, false}}),
            (Names{"ng_hash21", "ng_grad2", "ng_perlin2", "ng_fbm_perlin2", "ng_simplex2"}));
  // A need listed twice, or with and without fbm, still adds each text only once.
  EXPECT_EQ(names({{NoiseBasis::Simplex, NoiseDim::Three, true}, {NoiseBasis::Simplex, NoiseDim::Three, true},
                   {NoiseBasis::Simplex, NoiseDim::Three, false}}),
            (Names{"ng_hash31", "ng_grad3", "ng_simplex3", "ng_fbm_simplex3"}));
  // A noise need first, then an fbm of the same basis: the fbm text joins at its first use.
  EXPECT_EQ(names({{NoiseBasis::Perlin, NoiseDim::Three, false}, {NoiseBasis::Perlin, NoiseDim::Two, false},
                   {NoiseBasis::Perlin, NoiseDim::Three, true}}),
            (Names{"ng_hash31", "ng_grad3", "ng_perlin3", "ng_hash21", "ng_grad2", "ng_perlin2",
                   "ng_fbm_perlin3"}));
  // Neighbouring texts are joined by one more line break.
  const std::string text = *noise_library_text({{NoiseBasis::Perlin, NoiseDim::Two, false}});
  // The text starts with a line break, functions are separated by two blank lines, and the text
  // ends with one line break.
  EXPECT_TRUE(text.starts_with("\nfn ng_hash21("));
  EXPECT_NE(text.find("}\n\n\nfn ng_grad2("), std::string::npos);
  EXPECT_TRUE(text.ends_with("}\n"));
}

}  // namespace
}  // namespace velto::node_graph_codegen
