// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoadedModule.h"

#include <dlfcn.h>

#include <utility>

LoadedModule::LoadedModule(void* handle, std::string file)
    : handle_(handle), file_(std::move(file)) {}

LoadedModule::~LoadedModule() {
    close();
}

// The source is left without a handle, so its destructor closes nothing.
LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), file_(std::move(other.file_)) {}

// Closes its own library first; moving onto itself changes nothing.
LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        file_ = std::move(other.file_);
    }
    return *this;
}

void* LoadedModule::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

// With the handle gone, neither close nor the destructor calls dlclose.
void* LoadedModule::keep() {
    return std::exchange(handle_, nullptr);
}

void LoadedModule::close() {
    if (handle_)
        dlclose(std::exchange(handle_, nullptr));
}
