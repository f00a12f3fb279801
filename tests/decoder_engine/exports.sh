#!/bin/sh
# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The library exports exactly the C functions its header declares, and nothing else.
set -eu
library=$1
header=$2
exported=$(nm -D --defined-only "$library" | awk '$3 != "" {print $3}' | sort)
declared=$(sed -n 's/^VBMP3_API [^(]*[ *]\(vbmp3_[A-Za-z0-9_]*\)(.*/\1/p' "$header" | sort)
[ -n "$declared" ] || { echo "no declarations found in $header"; exit 1; }
if [ "$exported" != "$declared" ]; then
    echo "exported but not declared:"; printf '%s\n' "$exported" | grep -vxF "$declared" || true
    echo "declared but not exported:"; printf '%s\n' "$declared" | grep -vxF "$exported" || true
    exit 1
fi
