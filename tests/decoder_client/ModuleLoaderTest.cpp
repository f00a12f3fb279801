// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleLoader.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Same NOLOAD probe as in the loader test, answering only whether the file is mapped right now.
bool mapped(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

// For each case, the loader skips the missing path and offers STUB_WHOLE to the check. An empty
// string from the check accepts it; any other string becomes the error, prefixed with the file
// name. A range of one version prints as a single number, and the stub's 142 passes only 142 to
// 142.
TEST(ModuleLoader, RefusedModulesAreClosedAndNamed) {
    const struct {
        const char* function;
        int32_t lowest, highest;
        std::string error; // empty: taken
    } cases[] = {
        {"zemplay_read_track_tags", 1, 1,
         ": no zemplay_read_track_tags (not a module of this version)"},
        {"vbmp3_getVersion", 1, 1, ": interface version 142, 1 is needed"},
        {"vbmp3_getVersion", 143, 199, ": interface version 142, 143 to 199 is needed"},
        {"vbmp3_getVersion", 142, 142, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ModuleLoader loader({"/nonexistent/module.so", STUB_WHOLE}, RTLD_NOW);
        LoadedModule module = loader.load([&](const LoadedModule& candidate) {
            return ModuleLoader::checkInterfaceVersion(candidate, c.function, c.lowest, c.highest);
        });
        if (c.error.empty()) {
            EXPECT_TRUE(module);
            EXPECT_EQ(module.file(), STUB_WHOLE);
            EXPECT_TRUE(loader.error().empty());
        } else {
            EXPECT_FALSE(module);
            EXPECT_EQ(loader.error(), STUB_WHOLE + c.error);
        }
        // Assigning an empty module releases the held one, so accepted and refused modules alike
        // must end up unmapped.
        module = LoadedModule();
        EXPECT_FALSE(mapped(STUB_WHOLE));
    }
}

TEST(ModuleLoader, KeptModuleStaysLoaded) {
    ModuleLoader loader({STUB_UNTIMED}, RTLD_NOW);
    LoadedModule module = loader.load([](const LoadedModule&) { return std::string(); });
    ASSERT_TRUE(module);
    // keep hands the handle over: the module becomes empty, and its destruction no longer closes
    // the file, so the test must dlclose it itself.
    void* handle = module.keep();
    EXPECT_FALSE(module);
    module = LoadedModule();
    EXPECT_TRUE(mapped(STUB_UNTIMED));
    dlclose(handle);
}
