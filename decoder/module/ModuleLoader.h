// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "LoadedModule.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every library loaded at run time (the decoder library, its MP4 module, the tag module, SDL2)
// is opened here, so each is checked the same way before anything of it is called: an old
// module left on a search path is refused with a message instead of being called with another
// contract.
class ModuleLoader {
  public:
    // Binds what the caller needs from a module just opened and checks its interface; returns
    // why the module is refused (naming its file), or nothing when it is taken. Nothing of the
    // module but its version query may be called before it is taken.
    using Accept = std::function<std::string(const LoadedModule&)>;

    // flags as dlopen takes them; RTLD_LOCAL is always added.
    ModuleLoader(std::vector<std::string> candidates, int flags);

    // The first candidate (in order; a bare name goes through the dynamic linker's search path)
    // that opens and is accepted; every other one is closed again. Empty when none is taken,
    // and error() says why.
    LoadedModule load(const Accept& accept);
    // A module that is there but unusable says more than the places it is missing from.
    const std::string& error() const { return error_; }

    // For our own modules, which export `function`, returning the version of the interface
    // they were built for: refuses one without it or of a version outside [lowest, highest].
    static std::string checkInterfaceVersion(const LoadedModule& module, const char* function,
                                             int32_t lowest, int32_t highest);
    static std::string missingFunction(const LoadedModule& module, const char* function);

  private:
    std::vector<std::string> candidates_;
    int flags_;
    std::string error_;
};
