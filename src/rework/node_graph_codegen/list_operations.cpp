/*
 * Sorts curve points and colour stops by their key through one template that returns pointers into
 * the caller's list, which keeps its own order, and splits a vector expression into one swizzle
 * text per component.
 */
#include "rework/node_graph_codegen/list_operations.h"

#include <algorithm>
#include <array>

namespace velto::node_graph_codegen {
namespace {

template <class T, class Key>
std::vector<const T*> sorted_refs(const std::vector<T>& items, Key key) {
  std::vector<const T*> refs;
  refs.reserve(items.size());
  for (const T& item : items) refs.push_back(&item);
  // The sort is stable, so equal keys keep list order: stops at 0.5, 0.2, 0.5 give pointers to the
  // second, then the first, then the third.
  std::stable_sort(refs.begin(), refs.end(),
                   [&](const T* a, const T* b) { return key(*a) < key(*b); });
  return refs;
}

}  // namespace

std::vector<const model::CurvePoint*> sort_curve_points(const std::vector<model::CurvePoint>& points) {
  return sorted_refs(points, [](const model::CurvePoint& p) { return p.x; });
}

std::vector<const model::ColorStop*> sort_color_stops(const std::vector<model::ColorStop>& stops) {
  return sorted_refs(stops, [](const model::ColorStop& s) { return s.position; });
}

std::vector<std::pair<std::string_view, std::string>> separate_vector_outputs(std::string_view vector,
                                                                              std::size_t width) {
  static constexpr std::array<std::string_view, 4> kNames{"x", "y", "z", "w"};
  std::vector<std::pair<std::string_view, std::string>> outputs;
  // Widths above four stop at "w", and width 0 gives no outputs.
  for (std::size_t i = 0; i < std::min(width, kNames.size()); ++i) {
    outputs.emplace_back(kNames[i], std::string(vector) + "." + std::string(kNames[i]));
  }
  return outputs;
}

}  // namespace velto::node_graph_codegen
