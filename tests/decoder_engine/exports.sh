#!/bin/sh
# The library exports its sixteen C functions and nothing else.
set -eu
symbols=$(nm -D --defined-only "$1" | awk '{print $3}' | grep -v '^$')
others=$(printf '%s\n' "$symbols" | grep -v '^vbmp3_' || true)
count=$(printf '%s\n' "$symbols" | grep -c '^vbmp3_' || true)
if [ -n "$others" ]; then
    echo "unexpected exports:"; printf '%s\n' "$others"; exit 1
fi
[ "$count" -eq 16 ] || { echo "expected 16 vbmp3_ exports, found $count"; exit 1; }
