/*
 * Turns a double into text that does not depend on the locale. std::to_chars gives the shortest
 * round-trip digits in scientific form. That text is split into a sign, a digit string without the
 * point and a decimal exponent, then re-laid out in plain or exponent notation. format_float only
 * wraps append_float around a fresh string.
 */
#include "model/float_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace velto::model {

void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // Shortest round-trip digits in scientific form: "-d.ddde+XX". Re-laid out below, so that the
  // choice between plain and exponent notation is ours and not the library's.
  std::array<char, 40> buffer{};
  const auto [end, ec] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  (void)ec;  // cannot fail: 40 characters hold every double in scientific form
  std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // Scientific output always holds an 'e'; for example 1500.0 gives "1.5e+03", so the mantissa is
  // "1.5", the exponent 3 and the digits "15".
  const std::size_t e_pos = text.find('e');
  const std::string_view mantissa = text.substr(0, e_pos);
  int exponent = 0;
  {
    std::string_view exp_text = text.substr(e_pos + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  }
  std::string digits;
  digits.reserve(mantissa.size());
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }

  if (negative) out += '-';
  const int count = static_cast<int>(digits.size());
  if (exponent >= -5 && exponent <= 15) {
    // A negative exponent puts the digits after "0." and -exponent-1 zeros: 1e-05 has digits "1"
    // and exponent -5, giving "0.00001".
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (exponent + 1 >= count) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
      out += ".0";
    } else {
      const auto whole = static_cast<std::size_t>(exponent + 1);
      out.append(digits, 0, whole);
      out += '.';
      out.append(digits, whole);
    }
    return;
  }
  // Outside -5..15, 1.5e-7 has digits "15" and gives "1.5e-7". 1e+20 has a single digit, so no
  // point is written and the text is "1e+20". The exponent is written from its absolute value, so
  // it has no leading zeros.
  out += digits.front();
  if (count > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'e';
  out += exponent < 0 ? '-' : '+';
  std::array<char, 8> exp_digits{};
  const auto [exp_end, exp_ec] =
      std::to_chars(exp_digits.data(), exp_digits.data() + exp_digits.size(), std::abs(exponent));
  (void)exp_ec;
  out.append(exp_digits.data(), exp_end);
}

std::string format_float(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

}  // namespace velto::model
