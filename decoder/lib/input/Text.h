#pragma once

#include <string>
#include <string_view>

namespace vbmp3 {

// A tag text of unknown encoding as UTF-8: up to the first NUL, trailing blanks dropped;
// kept as it is when it is valid UTF-8, otherwise read as Latin-1.
std::string tagTextToUtf8(std::string_view raw);

bool isValidUtf8(std::string_view s);

} // namespace vbmp3
