#pragma once
// The reading framework in one include: primitives, combinators, records, words and unions, and
// read_as, the entry point that turns a reader into a velto::Result.

#include "base/result.h"
#include "model/read_combinators.h"
#include "model/read_context.h"
#include "model/read_primitives.h"
#include "model/read_record.h"
#include "model/read_union.h"
#include "model/read_words.h"

namespace velto::model {

// Reads a T from `value` as from the given source; the error holds the one message.
template <class T>
velto::Result<T> read_as(const Json& value, Source source = Source::Parsed) {
  Reader reader(source);
  T out{};
  if (!read_value(value, out, reader)) return velto::fail(reader.take_error());
  return out;
}

}  // namespace velto::model
