#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Usage: check_package.sh SOURCE_DIR BUILD_DIR VERSION AUDIO_FILE
# Makes the Debian package from the build folder in a private folder, unpacks it and checks what
# a Debian user gets: the dependencies its shared libraries need, the layout (the program's own
# libraries private, nothing to link against, TagLib needed by the tags module alone), an unpacked
# program that finds its library and window through its run path alone, hardened binaries, the
# desktop files valid exactly as installed, every library loaded at run time named by the
# package, the manual page, the licence of every source file, and lintian without warnings.
set -euo pipefail
source_dir=$1
build=$2
version=$3
audio=$4
work=$(mktemp -d)
player=
cleanup() {
  [ -z "$player" ] || kill "$player" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
debs=("$work"/out/zemplay_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single package: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

# Control fields.
[ "$(dpkg-deb -f "$deb" Package)" = zemplay ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
# A maintainer script that removal runs would keep the removed package listed until purged.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'pre|post' || true)
[ -z "$scripts" ] || fail "maintainer scripts: $scripts"
depends=$(dpkg-deb -f "$deb" Depends)
names() { tr ',|' '\n\n' | sed 's/(.*)//; s/ //g; s/:.*//' | sort -u; }
depended=$(names <<<"$depends")
# A library may come through a package that a dependency names (libtag1v5 → libtag1v5-vanilla).
depended+=$'\n'$(for p in $depended; do dpkg-query -W -f='${Depends}\n' "$p" 2>/dev/null || true; done | names)

# Layout.
for file in usr/bin/zemplay usr/lib/zemplay/libvbmp3.so usr/lib/zemplay/libzemplay_window.so \
    usr/lib/zemplay/libvbmp3-mp4.so usr/lib/zemplay/libzemplay-tags.so \
    usr/share/applications/zemplay.desktop usr/share/metainfo/io.github.zemplay.zemplay.metainfo.xml \
    usr/share/mime/packages/zemplay.xml usr/share/man/man1/zemplay.1.gz \
    usr/share/doc/zemplay/copyright usr/share/doc/zemplay/changelog.gz; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
for size in 16 32 48 64 128 256; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/zemplay.png" ] || fail "no ${size} px icon"
done
public=$(cd "$root" && find . \( -name '*.so' -o -name '*.so.*' -o -name '*.a' -o -name '*.pc' \
                                -o -name '*.h' \) ! -path './usr/lib/zemplay/*')
[ -z "$public" ] || fail "files for other programs to link: $public"
runpath=$(readelf -d "$root/usr/bin/zemplay" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = '$ORIGIN/../lib/zemplay' ] || fail "run path '$runpath'"
exec_command=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/zemplay.desktop")
[ -x "$root/usr/bin/${exec_command%% *}" ] || fail "the entry's Exec=$exec_command is not in /usr/bin"

# Every shared library the package's binaries need is its own or comes from a package it
# depends on.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
while read -r elf; do
  for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    # TagLib is for the tags module, loaded only when a desktop client reads a track's tags.
    [[ $needed != libtag.so* || $elf == */usr/lib/zemplay/libzemplay-tags.so ]] ||
      fail "${elf#"$root"} needs $needed"
    [ -e "$root/usr/lib/zemplay/$needed" ] && continue
    owner=$(dpkg -S "*/$multiarch/$needed" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$owner" ] || { fail "${elf#"$root"} needs $needed, which no package provides"; continue; }
    grep -qx "$owner" <<<"$depended" || fail "${elf#"$root"} needs $needed from $owner, not in Depends: $depends"
  done
done < <(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)

# Libraries loaded by name at run time (the program's own modules, and SDL2 where no sound server
# answers) are the package's own, or come from a package it depends on or recommends.
# The names are the library names among each binary's constant strings.
recommended=$(dpkg-deb -f "$deb" Recommends | names)
while read -r elf; do
  objcopy -O binary --only-section=.rodata "$elf" "$work/rodata"
  for name in $(strings -a "$work/rodata" | grep -oE 'lib[A-Za-z0-9_+-]+\.so(\.[0-9]+)*' | sort -u); do
    [ -e "$root/usr/lib/zemplay/$name" ] && continue
    owner=$(dpkg -S "*/$multiarch/$name" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
    [ -n "$owner" ] || { fail "${elf#"$root"} may load $name, which no package provides"; continue; }
    grep -qx "$owner" <<<"$depended"$'\n'"$recommended" ||
      fail "${elf#"$root"} may load $name from $owner, named neither in Depends nor in Recommends"
  done
done < <(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)
grep -qx libsdl2-2.0-0 <<<"$recommended" || fail "SDL2 is not recommended: $(dpkg-deb -f "$deb" Recommends)"

# Every binary carries the distribution's hardening: stack protector, fortified functions,
# read-only relocations bound at once, position independence, and control-flow protection where
# the distribution's C runtime has it too: on Debian 12 no binary can carry its mark, since the
# start files linked into each lack it (the code is built with -fcf-protection all the same).
hardening=(hardening-check)
hardening-check /usr/bin/dpkg | grep -q 'Control flow integrity: yes' || hardening+=(--nocfprotection)
while read -r elf; do
  # The MP4 module copies only into buffers whose size the compiler either proves enough or
  # cannot know (the heap), so fortification leaves no checked call in it for the tool to find.
  exempt=()
  [[ $elf != */libvbmp3-mp4.so ]] || exempt=(--nofortify)
  report=$("${hardening[@]}" "${exempt[@]}" "$elf" 2>&1) || fail "hardening-check ${elf#"$root"}: $report"
done < <(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)

# The desktop files as installed, not edited for the check.
report=$(desktop-file-validate "$root/usr/share/applications/zemplay.desktop" 2>&1) ||
  fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }

# The unpacked program finds its library and its window by itself: it plays a file and both
# come from the unpacked folder, with no library path set.
# No session bus: nothing is handed to a player on the developer's desktop.
zemplay=(env -u LD_LIBRARY_PATH -u LD_PRELOAD QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
         XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
         DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus "$root/usr/bin/zemplay")
"${zemplay[@]}" "$audio" >"$work/player.log" 2>&1 &
player=$!
loaded=
for _ in $(seq 100); do
  maps=$(cat "/proc/$player/maps" 2>/dev/null) || break
  if grep -q "$root/usr/lib/zemplay/libvbmp3.so" <<<"$maps" &&
     grep -q "$root/usr/lib/zemplay/libzemplay_window.so" <<<"$maps"; then
    loaded=yes
    break
  fi
  sleep 0.1
done
[ -n "$loaded" ] || { fail "the unpacked program did not load its own library and window"; cat "$work/player.log" >&2; }
# No desktop client has asked for the tags, so they were not read.
! grep -q -e libzemplay-tags.so -e libtag.so <<<"$maps" || fail "the playing program loaded TagLib"
kill "$player" 2>/dev/null || true
wait "$player" 2>/dev/null || true
player=

# The first line names the program's version; the library's follows.
answer=$(cd "$work" && timeout 5 "${zemplay[@]}" --version 2>/dev/null) || fail "--version did not answer"
[ "$(head -n 1 <<<"$answer")" = "zemplay $version" ] || fail "--version says '$answer'"
grep -qx 'License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.' \
  <<<"$answer" || fail "--version names no licence: '$answer'"

# The manual page reads without a formatter warning and names what it must.
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/zemplay.1.gz" 2>"$work/man.err")
[ ! -s "$work/man.err" ] || fail "man: $(cat "$work/man.err")"
for heading in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS FILES ENVIRONMENT 'EXIT STATUS'; do
  grep -q "^$heading\$" <<<"$page" || fail "the manual page has no $heading"
done
grep -q "zemplay $version" <<<"$page" || fail "the manual page does not name version $version"

lintian --fail-on warning "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian"; }

# Every file of the source says its licence and copyright, or the REUSE file does for it.
(cd "$source_dir" && reuse lint) >"$work/reuse.log" 2>&1 || { cat "$work/reuse.log" >&2; fail "reuse lint"; }
exit $status
