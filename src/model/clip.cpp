/*
 * Reads clips from JSON with the generic reader of model/read.h. Each record is a constant table
 * of keys and members. The three clip records flatten ClipBase, so its keys sit in the same object
 * as the record's own keys. A clip is an internally tagged union: the reader takes the position of
 * the "type" word in kClipKindWords, and read_clip_variant reads the remaining keys into the
 * matching record.
 */
#include "model/clip.h"

#include "model/read.h"

namespace velto::model {
namespace {

constinit const auto kClipBaseRecord = record<ClipBase>(
    "ClipBase",
    required("id", &ClipBase::id),
    required("assetId", &ClipBase::asset_id),
    required("name", &ClipBase::name),
    required("inPoint", &ClipBase::in_point),
    required("outPoint", &ClipBase::out_point),
    defaulted("keyframes", &ClipBase::keyframes),
    required("groupId", &ClipBase::group_id));

constinit const auto kVideoClipRecord = record<VideoClip>(
    "VideoClip",
    flatten(&VideoClip::base),
    required("startFrame", &VideoClip::start_frame),
    required("speed", &VideoClip::speed),
    optional("transform", &VideoClip::transform),
    optional("nodeGraphId", &VideoClip::node_graph_id));

constinit const auto kAudioClipRecord = record<AudioClip>(
    "AudioClip",
    flatten(&AudioClip::base),
    required("startFrame", &AudioClip::start_frame));

// Unlike video and audio, an image may leave out startFrame, which then reads as 0.
constinit const auto kImageClipRecord = record<ImageClip>(
    "ImageClip",
    flatten(&ImageClip::base),
    defaulted("startFrame", &ImageClip::start_frame, std::int64_t{0}),
    optional("transform", &ImageClip::transform),
    optional("nodeGraphId", &ImageClip::node_graph_id));

bool read_clip_variant(std::size_t index, const Buffered& rest, Clip& out, Reader& reader) {
  // The index is the type word's position; e.g. "timelineAudio" is 4, giving TimelineAudio and an
  // AudioClip record, so each nested-timeline kind shares its plain kind's record.
  out.kind = static_cast<ClipKind>(index);
  switch (out.kind) {
    case ClipKind::Video:
    case ClipKind::TimelineVideo:
      return read_buffered(rest, out.record.emplace<VideoClip>(), reader);
    case ClipKind::Audio:
    case ClipKind::TimelineAudio:
      return read_buffered(rest, out.record.emplace<AudioClip>(), reader);
    case ClipKind::Image:
      return read_buffered(rest, out.record.emplace<ImageClip>(), reader);
  }
  // An index that matches no kind reads as a failure.
  return false;
}

const InternallyTagged<Clip> kClipUnion{"type", "internally tagged enum Clip", kClipKindWords,
                                        &read_clip_variant};

}  // namespace

const ClipBase& clip_base(const Clip& clip) {
  // All three records hold base and start_frame, so one generic lambda serves whichever record is
  // active.
  return std::visit([](const auto& record) -> const ClipBase& { return record.base; }, clip.record);
}

std::int64_t clip_start_frame(const Clip& clip) {
  return std::visit([](const auto& record) { return record.start_frame; }, clip.record);
}

bool read_buffered(const Buffered& content, ClipBase& out, Reader& reader) {
  return read_record(content, out, reader, kClipBaseRecord);
}

bool read_buffered(const Buffered& content, VideoClip& out, Reader& reader) {
  return read_record(content, out, reader, kVideoClipRecord);
}

bool read_buffered(const Buffered& content, AudioClip& out, Reader& reader) {
  return read_record(content, out, reader, kAudioClipRecord);
}

bool read_buffered(const Buffered& content, ImageClip& out, Reader& reader) {
  return read_record(content, out, reader, kImageClipRecord);
}

bool read_value(const Json& value, Clip& out, Reader& reader) {
  return read_internally_tagged(value, out, reader, kClipUnion);
}

velto::Result<Clip> read_clip(const Json& value) { return read_as<Clip>(value); }

}  // namespace velto::model
