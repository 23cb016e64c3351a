#pragma once
// A clip's placement on the canvas: x and y in canvas pixels from the canvas centre (y down),
// scales as factors, rotation in degrees, opacity 0..1. Fields in their JSON order.

#include <nlohmann/json_fwd.hpp>

#include "base/picture_orientation.h"

namespace velto::model {

class Reader;

struct Transform {
  double x = 0.0;
  double y = 0.0;
  double scale_x = 1.0;
  double scale_y = 1.0;
  double rotation = 0.0;
  double opacity = 1.0;

  bool operator==(const Transform&) const = default;
};

// A transform narrowed to 32-bit floats, as the compositor takes it and in uniform order: x, y,
// scaleX, scaleY, rotation (degrees), opacity. `orientation` turns the decoded picture as its file's
// display matrix says before the rest applies: the clip is fitted, scaled and placed at the size it
// is shown at.
struct ClipTransform {
  float x = 0.0F;
  float y = 0.0F;
  float scale_x = 1.0F;
  float scale_y = 1.0F;
  float rotation = 0.0F;
  float opacity = 1.0F;
  base::PictureOrientation orientation;

  bool operator==(const ClipTransform&) const = default;
};

// The nearest floats; values beyond the float range become infinities of the same sign.
ClipTransform narrow_transform(const Transform& transform) noexcept;

// Reading-framework hook (model/read.h): the object of the six keys "x", "y", "scaleX", "scaleY",
// "rotation", "opacity", all required, or the array of the six numbers. Read inside clips.
bool read_value(const nlohmann::json& value, Transform& out, Reader& reader);

}  // namespace velto::model
