/*
 * Reads each node-setting enum from its JSON word. Each overload hands the value and its enum's
 * word list to read_enum, which yields the value at the word's position. The failure texts are the
 * ones listed in the header.
 */
#include "model/node_kind_enums.h"

#include "model/read_words.h"

namespace velto::model {

// Words repeat across lists: "add" is 0 here, 0 in VectorMathOp and 1 in MixOp. Each overload must
// therefore pass the list of its own enum.
bool read_value(const Json& value, MathOp& out, Reader& reader) {
  return read_enum(value, out, reader, kMathOpWords);
}

bool read_value(const Json& value, VectorMathOp& out, Reader& reader) {
  return read_enum(value, out, reader, kVectorMathOpWords);
}

bool read_value(const Json& value, VectorDim& out, Reader& reader) {
  return read_enum(value, out, reader, kVectorDimWords);
}

bool read_value(const Json& value, NoiseBasis& out, Reader& reader) {
  return read_enum(value, out, reader, kNoiseBasisWords);
}

bool read_value(const Json& value, NoiseDim& out, Reader& reader) {
  return read_enum(value, out, reader, kNoiseDimWords);
}

bool read_value(const Json& value, SocketType& out, Reader& reader) {
  return read_enum(value, out, reader, kSocketTypeWords);
}

bool read_value(const Json& value, TextureFilter& out, Reader& reader) {
  return read_enum(value, out, reader, kTextureFilterWords);
}

bool read_value(const Json& value, TextureWrap& out, Reader& reader) {
  return read_enum(value, out, reader, kTextureWrapWords);
}

bool read_value(const Json& value, MixOp& out, Reader& reader) {
  return read_enum(value, out, reader, kMixOpWords);
}

bool read_value(const Json& value, RampInterpolation& out, Reader& reader) {
  return read_enum(value, out, reader, kRampInterpolationWords);
}

}  // namespace velto::model
