/*
 * Reads a loop region from JSON through one record table with its two required frame keys.
 * read_loop_region reads the top value as a LoopRegion.
 */
#include "model/loop_region.h"

#include "model/read.h"

namespace velto::model {
namespace {

constinit const auto kLoopRegionRecord = record<LoopRegion>(
    "LoopRegion",
    required("inFrame", &LoopRegion::in_frame),
    required("outFrame", &LoopRegion::out_frame));

}  // namespace

bool read_value(const Json& value, LoopRegion& out, Reader& reader) {
  return read_record(value, out, reader, kLoopRegionRecord);
}

velto::Result<LoopRegion> read_loop_region(const Json& value) { return read_as<LoopRegion>(value); }

}  // namespace velto::model
