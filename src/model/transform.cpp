#include "model/transform.h"

#include "model/read.h"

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

bool read_value(const Json& value, Transform& out, Reader& reader) {
  return read_record(value, out, reader, kTransformRecord);
}

}  // namespace velto::model
