/*
 * Declares how a timeline and its tracks are read from JSON. Two record tables name each required
 * key and its member. read_value hooks hand a value to read_record with the matching table.
 * read_timeline starts the whole read through read_as.
 */
#include "model/timeline.h"

#include "model/read.h"

namespace velto::model {
namespace {

// A track's "clips" is a list read element by element through Clip's own reading hook; a missing
// key fails the track.
constinit const auto kTimelineTrackRecord = record<TimelineTrack>(
    "TimelineTrack",
    required("id", &TimelineTrack::id),
    required("name", &TimelineTrack::name),
    required("clips", &TimelineTrack::clips));

// Seven keys, all required, matching the seven values of the array form named in the header. The
// two track lists are read through the TimelineTrack hook below.
constinit const auto kTimelineRecord = record<Timeline>(
    "Timeline",
    required("id", &Timeline::id),
    required("name", &Timeline::name),
    required("audioTrack", &Timeline::audio_track),
    required("videoTrack", &Timeline::video_track),
    required("fps", &Timeline::fps),
    required("width", &Timeline::width),
    required("height", &Timeline::height));

}  // namespace

bool read_value(const Json& value, TimelineTrack& out, Reader& reader) {
  return read_record(value, out, reader, kTimelineTrackRecord);
}

bool read_value(const Json& value, Timeline& out, Reader& reader) {
  return read_record(value, out, reader, kTimelineRecord);
}

// Errors from any depth, such as a bad clip in a track, come back as the single reader message.
velto::Result<Timeline> read_timeline(const Json& value) { return read_as<Timeline>(value); }

}  // namespace velto::model
