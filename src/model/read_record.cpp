/*
 * Builds the expectation texts for records: "ColorStop" gives "struct ColorStop", and with count 2
 * it gives "struct ColorStop with 2 elements".
 */
#include "model/read_record.h"

namespace velto::model::detail {

std::string struct_expectation(std::string_view name) {
  std::string text = "struct ";
  text += name;
  return text;
}

std::string array_expectation(std::string_view name, std::size_t count) {
  std::string text = struct_expectation(name);
  text += " with ";
  text += std::to_string(count);
  // A count of 1 takes the singular form.
  text += count == 1 ? " element" : " elements";
  return text;
}

}  // namespace velto::model::detail
