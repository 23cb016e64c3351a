#include "model/transform.h"

#include "model/read.h"
#include "model/read_primitives.h"

namespace velto::model {
namespace {

constinit const auto kTransformRecord = record<Transform>(
    "Transform",
    required("x", &Transform::x),
    required("y", &Transform::y),
    required("scaleX", &Transform::scale_x),
    required("scaleY", &Transform::scale_y),
    required("rotation", &Transform::rotation),
    required("opacity", &Transform::opacity));

}  // namespace

// A project's transform may hold any double; casting one beyond the float range is undefined, so
// those become infinities of their sign and end as a quad that draws nothing.
ClipTransform narrow_transform(const Transform& t) noexcept {
  return ClipTransform{narrow_to_float(t.x),       narrow_to_float(t.y),
                       narrow_to_float(t.scale_x), narrow_to_float(t.scale_y),
                       narrow_to_float(t.rotation), narrow_to_float(t.opacity),
                       base::PictureOrientation{}};
}

bool read_value(const Json& value, Transform& out, Reader& reader) {
  return read_record(value, out, reader, kTransformRecord);
}

}  // namespace velto::model
