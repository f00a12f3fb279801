// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A library opened at run time, closed again when this goes unless it is kept: a module refused
// half-way leaves nothing of itself mapped.
class LoadedModule {
  public:
    LoadedModule() = default;
    LoadedModule(void* handle, std::string file);
    ~LoadedModule();
    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&& other) noexcept;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    // The name it was opened by, for messages.
    const std::string& file() const { return file_; }

    void* symbol(const char* name) const;
    // False when the module lacks it.
    template <typename Function> bool bind(const char* name, Function& function) const {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

    // Leaves the module open for good and hands over its handle (for libraries that keep
    // threads or state of their own and must not be unloaded).
    void* keep();

  private:
    void close();

    void* handle_ = nullptr;
    std::string file_;
};
