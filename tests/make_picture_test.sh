#!/usr/bin/env bash
# scripts/make-picture still makes a picture: a PNG of a window that holds the display. Its
# pixels are not compared: fonts and their drawing differ between releases.
# Usage: make_picture_test.sh SOURCE_DIR PROGRAM
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1/scripts/make-picture" "$2" "$work/display.png"
pngtopnm "$work/display.png" >"$work/display.pnm"
size=$(pnmfile "$work/display.pnm")
[[ $size =~ ([0-9]+)\ by\ ([0-9]+) ]] || { echo "not a picture: $size" >&2; exit 1; }
# 46 columns and 5 rows of a 14-point font are some hundreds of pixels wide and over 80 high.
if [ "${BASH_REMATCH[1]}" -lt 300 ] || [ "${BASH_REMATCH[2]}" -lt 80 ]; then
  echo "too small for the display: $size" >&2
  exit 1
fi
# Text drawn: more than the background's one colour and the border's.
colours=$(ppmhist -noheader "$work/display.pnm" | wc -l)
[ "$colours" -gt 2 ] || { echo "nothing drawn: $colours colours" >&2; exit 1; }
echo "make-picture: $size, $colours colours"
