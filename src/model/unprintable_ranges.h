#pragma once
// Which characters a value description writes as \u{...}: controls, format characters,
// surrogates, private use, unassigned code points and separators other than the ASCII space.
// Backed by a table generated from the Unicode data (unprintable_ranges.py).

namespace velto::model {

bool is_unprintable(char32_t code_point);

}  // namespace velto::model
