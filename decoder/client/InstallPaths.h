#pragma once

#include <string>
#include <vector>

// Where the program looks for a library or module of its own, in order: beside the executable,
// then the installed library folder, then the bare name (the dynamic linker's search path).
std::vector<std::string> installedCandidates(const std::string& fileName);
