#!/bin/sh
# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The library exports its eighteen C functions and nothing else.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $3}' | grep -v '^$')
others=$(printf '%s\n' "$symbols" | grep -v '^vbmp3_' || true)
count=$(printf '%s\n' "$symbols" | grep -c '^vbmp3_' || true)
if [ -n "$others" ]; then
    echo "unexpected exports:"; printf '%s\n' "$others"; exit 1
fi
[ "$count" -eq 18 ] || { echo "expected 18 vbmp3_ exports, found $count"; exit 1; }
