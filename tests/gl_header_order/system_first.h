// The other order of gl_header_order_test: what a translation unit that included the system's GL header
// before ours sees.
#pragma once

#include <vector>

namespace platform::gl {
struct GLTable;
}

namespace glheaderorder {
// The enumerants in the order gl_header_order_test lists the standard's values.
std::vector<unsigned> EnumerantsWithTheSystemsHeaderFirst();
const platform::gl::GLTable* TableWithTheSystemsHeaderFirst();
}  // namespace glheaderorder
