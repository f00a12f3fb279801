# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts here: the project's Debian packages, and install_missing PACKAGE...,
# which installs those that are not installed yet (as root, or through sudo).

# Building and running: the toolkit, the decoders (libfaad2 for AAC, FFmpeg's for ALAC), the
# output, and sox and lame for the demo.
run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-wayland libgl-dev libdbus-1-dev
  libmpg123-dev libsndfile1-dev libflac-dev libvorbis-dev libopusfile-dev libsdl2-dev libpulse-dev
  libkissfft-dev libfaad-dev
  libtag1-dev
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  sox libsox-fmt-all lame
)
# Testing: the test framework, fixture tools, and what the desktop tests start.
test_packages=(
  libgtest-dev libgmock-dev googletest
  twolame flac opus-tools vorbis-tools ffmpeg pulseaudio pulseaudio-utils
  dbus playerctl libglib2.0-bin at-spi2-core python3-pyatspi
  xvfb xauth xdotool python3
  desktop-file-utils appstream shared-mime-info weston
)
# Packaging: the Debian package's dependencies, its checker, and what the package test uses: the
# manual page reader, hardening-check (devscripts), the licence checker and strings.
package_packages=(
  dpkg-dev lintian man-db devscripts reuse binutils
)

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}
