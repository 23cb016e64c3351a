#pragma once
// The desktop URL schemes that start the program with a deep link. Header-only and free of the
// rest of the configuration: the program's small executable reads them before it loads anything.

#include <string>
#include <vector>

namespace velto {

inline std::vector<std::string> configured_deep_link_schemes() { return {"velto"}; }

}  // namespace velto
