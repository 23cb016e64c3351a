/*
 * Reads a node's kind from the entries of its node object left after id and position.
 * read_internally_tagged, given kNodeKindUnion, finds the "kind" tag, turns it into a variant
 * index through kNodeKindWords and calls read_variant. read_variant then dispatches through
 * read_variant_alternative to the read_buffered overload for that alternative. Those overloads
 * read the kind's own keys through one record table each, or accept anything for the kinds without
 * fields.
 */
#include "model/node_kind.h"

#include "model/read.h"

namespace velto::model {
namespace {

using K = NodeKind;

// Each table names only its kind's own keys. Other entries in the buffered content, such as a key
// belonging to a different kind, are left unread.
constinit const auto kMathRecord = record<K::Math>("Math", required("op", &K::Math::op));

constinit const auto kVectorMathRecord = record<K::VectorMath>(
    "VectorMath", required("op", &K::VectorMath::op), required("dim", &K::VectorMath::dim));

constinit const auto kNoiseRecord = record<K::Noise>(
    "Noise", required("basis", &K::Noise::basis), required("dim", &K::Noise::dim));

constinit const auto kFbmRecord = record<K::Fbm>(
    "Fbm", required("basis", &K::Fbm::basis), required("dim", &K::Fbm::dim));

// min and max are the only optional keys among all the node kinds' tables.
constinit const auto kInputParameterRecord = record<K::InputParameter>(
    "InputParameter",
    required("valueType", &K::InputParameter::value_type),
    required("default", &K::InputParameter::default_value),
    optional("min", &K::InputParameter::min),
    optional("max", &K::InputParameter::max));

constinit const auto kInputTrackRecord = record<K::InputTrack>(
    "InputTrack",
    required("slotName", &K::InputTrack::slot_name),
    required("filter", &K::InputTrack::filter),
    required("wrap", &K::InputTrack::wrap));

// trackId must be present even when it is empty, as it is when no track is chosen.
constinit const auto kInputAudioRecord =
    record<K::InputAudio>("InputAudio", required("trackId", &K::InputAudio::track_id));

constinit const auto kColorRampRecord = record<K::ColorRamp>(
    "ColorRamp",
    required("interpolation", &K::ColorRamp::interpolation),
    required("stops", &K::ColorRamp::stops));

constinit const auto kMixRecord = record<K::Mix>("Mix", required("op", &K::Mix::op));

constinit const auto kRgbCurveRecord =
    record<K::RgbCurve>("RgbCurve", required("points", &K::RgbCurve::points));

constinit const auto kCombineVectorRecord =
    record<K::CombineVector>("CombineVector", required("dim", &K::CombineVector::dim));

constinit const auto kSeparateVectorRecord =
    record<K::SeparateVector>("SeparateVector", required("dim", &K::SeparateVector::dim));

}  // namespace

// Found by read_variant_alternative (by argument-dependent lookup) for each kind.
namespace node_kinds {

// Overload resolution on the alternative's type picks the matching record table. Adding a kind
// needs a new overload here, a new variant alternative, and a new word at the same position in
// kNodeKindWords.
bool read_buffered(const Buffered& c, K::Math& out, Reader& r) {
  return read_record(c, out, r, kMathRecord);
}
bool read_buffered(const Buffered& c, K::VectorMath& out, Reader& r) {
  return read_record(c, out, r, kVectorMathRecord);
}
bool read_buffered(const Buffered& c, K::Noise& out, Reader& r) {
  return read_record(c, out, r, kNoiseRecord);
}
bool read_buffered(const Buffered& c, K::Fbm& out, Reader& r) {
  return read_record(c, out, r, kFbmRecord);
}
bool read_buffered(const Buffered& c, K::InputParameter& out, Reader& r) {
  return read_record(c, out, r, kInputParameterRecord);
}
bool read_buffered(const Buffered& c, K::InputTrack& out, Reader& r) {
  return read_record(c, out, r, kInputTrackRecord);
}
bool read_buffered(const Buffered& c, K::InputAudio& out, Reader& r) {
  return read_record(c, out, r, kInputAudioRecord);
}
bool read_buffered(const Buffered& c, K::ColorRamp& out, Reader& r) {
  return read_record(c, out, r, kColorRampRecord);
}
bool read_buffered(const Buffered& c, K::Mix& out, Reader& r) {
  return read_record(c, out, r, kMixRecord);
}
bool read_buffered(const Buffered& c, K::RgbCurve& out, Reader& r) {
  return read_record(c, out, r, kRgbCurveRecord);
}
bool read_buffered(const Buffered& c, K::CombineVector& out, Reader& r) {
  return read_record(c, out, r, kCombineVectorRecord);
}
bool read_buffered(const Buffered& c, K::SeparateVector& out, Reader& r) {
  return read_record(c, out, r, kSeparateVectorRecord);
}

// The kinds without fields take nothing from the node's other keys.
bool read_buffered(const Buffered&, K::InputTime&, Reader&) { return true; }
bool read_buffered(const Buffered&, K::InputUv&, Reader&) { return true; }
bool read_buffered(const Buffered&, K::CombineRgb&, Reader&) { return true; }
bool read_buffered(const Buffered&, K::SeparateRgb&, Reader&) { return true; }
bool read_buffered(const Buffered&, K::Output&, Reader&) { return true; }

}  // namespace node_kinds

namespace {

// Adapts the union's callback to the variant member. index is the position of the kind's word: for
// example, "noise" at 2 selects K::Noise, the third alternative.
bool read_variant(std::size_t index, const Buffered& rest, NodeKind& out, Reader& reader) {
  return read_variant_alternative(index, rest, out.variant, reader);
}

// A node's entries are always an object's, so the union's own expectation text never shows.
constinit const InternallyTagged<NodeKind> kNodeKindUnion{
    "kind", "internally tagged enum NodeKind", kNodeKindWords, read_variant};

}  // namespace

// kNodeKindUnion and the record tables stay inside this file; the header's read_buffered hook for
// NodeKind forwards here.
bool deserialize_node_kind(const Buffered& content, NodeKind& out, Reader& reader) {
  return read_internally_tagged(content, out, reader, kNodeKindUnion);
}

}  // namespace velto::model
