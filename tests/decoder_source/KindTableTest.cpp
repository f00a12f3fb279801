// SPDX-FileCopyrightText: 2026 The zemplay developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "input/Kinds.h"

#include <AudioTypes.h>
#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace {

// A kind offered in the open dialog that no row opens would be refused by content alone; a row
// under a name the list does not offer could never be picked by the user.
TEST(KindTable, NamesTheKindsTheListOffers) {
    std::set<std::string_view> table;
    for (const vbmp3::KindRow& row : vbmp3::kindTable()) {
        ASSERT_TRUE(row.probe && row.open);
        for (const std::string_view kind : row.kinds) {
            if (!kind.empty())
                table.insert(kind);
        }
    }
    std::set<std::string_view> listed;
    for (const audio_types::Kind& kind : audio_types::kinds)
        listed.insert(kind.name);
    EXPECT_EQ(table, listed);
}

} // namespace
