// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace vbmp3 {

// Integers as files store them, read from bytes the caller has checked are there.

inline uint32_t le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

inline uint32_t le32(const uint8_t* p) {
    return le16(p) | le16(p + 2) << 16;
}

inline uint64_t le64(const uint8_t* p) {
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

inline uint32_t be16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}

inline uint32_t be24(const uint8_t* p) {
    return be16(p) << 8 | p[2];
}

inline uint32_t be32(const uint8_t* p) {
    return be16(p) << 16 | be16(p + 2);
}

} // namespace vbmp3
