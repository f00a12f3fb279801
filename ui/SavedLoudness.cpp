// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "SavedLoudness.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// As the window's settings: larger than this is not ours.
constexpr size_t kLargestFile = 64 * 1024;

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

bool loudnessInSettings(std::string_view text) {
    // Text over the size limit, or text holding a NUL byte, reads as off.
    if (text.size() > kLargestFile || text.find('\0') != std::string_view::npos)
        return false;
    bool inGroup = false;
    bool on = false;
    while (!text.empty()) {
        // A last line with no newline runs to the end of the text, and the prefix removal is
        // clamped so it never runs past it.
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // Only keys under an exact [Setting] header count; any other header stops them
            // counting until [Setting] appears again.
            inGroup = line == "[Setting]";
            continue;
        }
        const size_t equals = line.find('=');
        // One line that is not blank, a comment, a header or key=value with a nonempty key makes
        // the whole file read as off, even after Loudness was set.
        if (equals == 0 || equals == std::string_view::npos)
            return false; // the window sets such a file aside
        if (inGroup && trimmed(line.substr(0, equals)) == "Loudness") {
            // A text value is true unless empty, "0" or "false", in any case.
            const std::string value = lowered(trimmed(line.substr(equals + 1)));
            // A later Loudness line wins: "Loudness=true" followed by "Loudness = 0" reads as off.
            on = !value.empty() && value != "0" && value != "false";
        }
    }
    return on;
}

std::string savedSettingsText() {
    std::string path;
    // XDG_CONFIG_HOME counts only as an absolute path; an empty or relative one falls back to
    // HOME, and with no HOME either the result is empty.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        path = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        path = std::string(home) + "/.config";
    else
        return {};
    path += "/zemplay/zemplay.conf";
    // Anything but a regular file (a FIFO would block) the window leaves alone too.
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode))
        return {};
    std::string text;
    // A file that cannot be opened leaves the text empty.
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n = 0;
        // Reading stops once the text is past the limit: a 70 KiB file stops at 69632 bytes and is
        // then discarded, while a file of exactly 65536 bytes is returned whole.
        while (text.size() <= kLargestFile && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text.size() > kLargestFile ? std::string() : text;
}
