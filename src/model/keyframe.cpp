/*
 * Reads keyframes from JSON by binding their three required keys in one record table and reading
 * the interpolation enum from its word list.
 */
#include "model/keyframe.h"

#include "model/read.h"

namespace velto::model {
namespace {

constinit const auto kKeyframeRecord = record<Keyframe>(
    "Keyframe",
    required("frame", &Keyframe::frame),
    required("value", &Keyframe::value),
    required("interpolation", &Keyframe::interpolation));

}  // namespace

bool read_value(const Json& value, KeyframeInterpolation& out, Reader& reader) {
  // The word list runs in enum value order, so "easeIn" at position 2 reads as EaseIn, which is 2.
  return read_enum(value, out, reader, kKeyframeInterpolationWords);
}

bool read_value(const Json& value, Keyframe& out, Reader& reader) {
  return read_record(value, out, reader, kKeyframeRecord);
}

}  // namespace velto::model
