#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The zemplay developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the demo track to $1: eight seconds of drums and an arpeggio, synthesized here by sox
# and encoded by lame, so the player has something of its own to play.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
format=(-R -r 44100 -c 2 -b 16)

# Drums: a falling kick on each beat and a hi-hat on each off-beat, 120 beats a minute.
drums=()
for _ in $(seq 16); do
  drums+=(synth 0.25 sine 120-40 fade 0 0.25 0.2 gain -2 :)
  drums+=(synth 0.25 whitenoise gain -12 highpass 7000 fade 0 0.25 0.22 :)
done
sox "${format[@]}" -n "$work/drums.wav" "${drums[@]:0:${#drums[@]}-1}"

# Arpeggio in eighths over A minor, F, C and G.
melody=()
for chord in "A3 C4 E4 A4" "F3 A3 C4 F4" "C4 E4 G4 C5" "G3 B3 D4 G4"; do
  read -r root third fifth octave <<<"$chord"
  for note in "$root" "$third" "$fifth" "$octave" "$fifth" "$third" "$root" "$third"; do
    melody+=(synth 0.25 pluck "$note" gain -6 :)
  done
done
sox "${format[@]}" -n "$work/melody.wav" "${melody[@]:0:${#melody[@]}-1}"

sox -m "$work/drums.wav" "$work/melody.wav" "$work/demo.wav" norm -3
lame --quiet -b 160 --tt "zemplay demo" --ta "zemplay" "$work/demo.wav" "$out"
