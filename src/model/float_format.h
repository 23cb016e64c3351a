#pragma once
// The one float formatter of the program: reader messages and every JSON writer use it, so that a
// number reads the same everywhere and no locale can change it (the shell sets one).

#include <string>

namespace velto::model {

// Writes a finite double with the fewest significant digits that read back as the same value.
// With e the decimal exponent of the first significant digit, -5 <= e <= 15 gives plain notation
// with at least one fractional digit (1000.0, 0.00001, -0.0); otherwise exponent notation with a
// signed exponent and no leading zeros (1e+20, 1.5e-7). Non-finite values give "NaN", "inf" or
// "-inf"; writers must turn those into null themselves. Pure; any thread.
std::string format_float(double value);

// Appends the same text to `out` (the writers' form, which avoids a temporary string).
void append_float(std::string& out, double value);

}  // namespace velto::model
