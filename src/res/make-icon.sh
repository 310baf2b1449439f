#!/usr/bin/env bash
# Redraws tavoline.png, the 128 x 128 program icon: a picture frame whose pixels turn into
# coloured characters, the way the program turns pictures into text. Needs ImageMagick 6.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf
args=(-size 128x128 xc:none
  -fill '#1d3557' -draw 'roundrectangle 4,4 123,123 18,18'
  -fill '#f1faee' -draw 'roundrectangle 14,14 113,113 8,8'
  -font "$font" -pointsize 20)
colours=('#e63946' '#f4a261' '#2a9d8f' '#457b9d' '#8d5fd3')
chars=('#' '@' '$' '+' ':')
for row in 0 1 2 3; do
  for col in 0 1 2 3; do
    i=$(((row + col) % 5))
    x=$((22 + col * 22))
    y=$((38 + row * 22))
    args+=(-fill "${colours[$i]}" -annotate "+$x+$y" "${chars[$i]}")
  done
done
/usr/bin/convert "${args[@]}" -strip PNG32:tavoline.png
