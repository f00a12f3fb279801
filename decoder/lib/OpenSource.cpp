#include "Source.h"

namespace vbmp3 {

// Placeholder until the readers land.
std::unique_ptr<Source> openSource(const char*) { return nullptr; }

} // namespace vbmp3
