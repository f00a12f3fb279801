#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage: check_desktop_files.sh CMAKE BUILD_DIR
# Installs the "desktop" component into a private prefix and checks what a desktop reads from
# it with the freedesktop validators: warnings and hints fail too, not only errors (only
# AppStream's pedantic notes pass).
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --component desktop --prefix "$prefix" >/dev/null
share=$prefix/share
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

entry=$share/applications/zemplay.desktop
[ -f "$entry" ] || fail "no desktop entry installed"
# One window at a time, in the form Debian 12's validator knows (SingleMainWindow came later).
grep -qx 'X-GNOME-SingleWindow=true' "$entry" || fail "entry lacks X-GNOME-SingleWindow=true"
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -z "$report" ] || fail "desktop-file-validate: $report"

metainfo=("$share"/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no metainfo installed"
appstreamcli validate --no-net --strict "${metainfo[@]}" >&2 || fail "appstreamcli validate"
appstreamcli validate-tree --no-net --strict "$prefix" >&2 || fail "appstreamcli validate-tree"
# The component points at the entry the window names as its own.
grep -q '<launchable type="desktop-id">zemplay.desktop</launchable>' "${metainfo[@]}" ||
  fail "metainfo does not launch zemplay.desktop"

# What software centres show: who makes it, a release, a content rating; and the program found
# for every type the entry opens.
for element in '<developer_name>' '<release version=' '<content_rating type="oars-1.1"'; do
  grep -q "$element" "${metainfo[@]}" || fail "metainfo lacks $element"
done
for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
  grep -q "<mediatype>$type</mediatype>" "${metainfo[@]}" || fail "metainfo does not provide $type"
done

# The MIME package compiles, and every type the entry offers is one the database then knows.
mime=$prefix/mime
mkdir -p "$mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$share/mime/packages/zemplay.xml" "$mime/packages/"
# A throw-away database needs no fsync.
report=$(PKGSYSTEM_ENABLE_FSYNC=0 XDG_DATA_HOME=$prefix update-mime-database "$mime" 2>&1) ||
  fail "update-mime-database failed"
[ -z "$report" ] || fail "update-mime-database: $report"
known=$(cut -d' ' -f1 "$mime/types"; cut -d' ' -f1 "$mime/aliases")
types=$(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' ')
for type in $types; do
  grep -qx "$type" <<<"$known" || fail "MimeType $type is unknown to the shared MIME database"
done
# Every extension the player offers (the entry's keywords) is a name of one of those types.
globs=$(for type in $types; do
  canonical=$(awk -v t="$type" '$1 == t { print $2 }' "$mime/aliases")
  awk -F: -v t="${canonical:-$type}" '$2 == t { print $3 }' "$mime/globs2"
done)
for keyword in $(sed -n 's/^Keywords=//p' "$entry" | tr ';' ' '); do
  case $keyword in music | audio | player) continue ;; esac
  grep -qx "\*\.$keyword" <<<"$globs" || fail "no MimeType of the entry names *.$keyword files"
done

for size in 16 32 48 64 128 256; do
  [ -f "$share/icons/hicolor/${size}x${size}/apps/zemplay.png" ] || fail "no ${size} px icon"
done
exit $status
