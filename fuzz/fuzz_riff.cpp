// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a file through the RIFF chunk reader.
#include "FuzzFile.h"
#include "input/RiffReader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file;
    auto input = vbmp3::InputFile::open(file.write(data, size));
    if (!input)
        return 0;
    vbmp3::RiffInfo info;
    if (!vbmp3::readRiff(*input, info))
        return 0;
    // The data chunk never reaches outside the file.
    if (info.dataBegin >= 0 && (info.dataEnd < info.dataBegin || info.dataEnd > int64_t(size) ||
                                info.dataBegin > int64_t(size)))
        std::abort();
    return 0;
}
