#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rework/node_graph_codegen/constant_folding.h"

namespace velto::node_graph_codegen {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ConstantFolding, ElementWiseOverTheShorterOperand) {
  EXPECT_EQ(fold_add(Constant{1, 2}, Constant{10, 20, 30}), (Constant{11, 22}));
  EXPECT_EQ(fold_subtract(Constant{1, 2, 3}, Constant{1, 1, 1}), (Constant{0, 1, 2}));
  EXPECT_EQ(fold_multiply(Constant{2, 3}, Constant{4, 5}), (Constant{8, 15}));
  EXPECT_EQ(fold_mix(Constant{0, 0}, Constant{2, 4}, 0.5), (Constant{1, 2}));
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
  EXPECT_EQ(fold_mix(Constant{a}, Constant{b}, t)[0], (b - a) * t + a);
}

TEST(ConstantFolding, MinAndMaxIgnoreNanAndPreferTheSecondOnTies) {
  struct Case {
    double a, b, min, max;
  };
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
  EXPECT_TRUE(std::isnan(min_ignoring_nan(kNan, kNan)));
}

TEST(ConstantFolding, ClampHasAValueOnlyForOrderedBounds) {
  EXPECT_EQ(fold_clamp_scalar(5, 0, 1), 1.0);
  EXPECT_EQ(fold_clamp_scalar(-5, 0, 1), 0.0);
  EXPECT_EQ(fold_clamp_scalar(0.5, 0, 1), 0.5);
  EXPECT_EQ(fold_clamp_scalar(3, 2, 2), 2.0);
  EXPECT_TRUE(std::isnan(*fold_clamp_scalar(kNan, 0, 1)));
  EXPECT_FALSE(fold_clamp_scalar(0.5, 1, 0).has_value());
  EXPECT_FALSE(fold_clamp_scalar(0.5, kNan, 1).has_value());
  EXPECT_FALSE(fold_clamp_scalar(0.5, 0, kNan).has_value());
}

TEST(ConstantFolding, ReductionsAndCross) {
  const Constant a{1, 2, 3, 4};
  const Constant b{5, 6, 7, 8};
  EXPECT_EQ(fold_dot(a, b, 2), 17.0);
  EXPECT_EQ(fold_dot(a, b, 3), 38.0);
  EXPECT_EQ(fold_dot(a, b, 4), 70.0);
  EXPECT_EQ(fold_squared_length(Constant{3, 4}, 2), 25.0);
  EXPECT_EQ(fold_squared_distance(Constant{1, 1, 1}, Constant{2, 3, 3}, 3), 9.0);
  EXPECT_EQ(fold_cross(Constant{1, 0, 0}, Constant{0, 1, 0}), (Constant{0, 0, 1}));
  EXPECT_EQ(fold_cross(Constant{0, 1, 0}, Constant{1, 0, 0}), (Constant{0, 0, -1}));
  EXPECT_EQ(fold_normalize(Constant{3, 4}, 2, 5), (Constant{0.6, 0.8}));
  EXPECT_EQ(fold_normalize(Constant{3, 4}, 3, 5).size, 2U);  // never reads past the list
}

}  // namespace
}  // namespace velto::node_graph_codegen
