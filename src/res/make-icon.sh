#!/usr/bin/env bash
# Renders the program icon's PNG sizes from its artwork, icons/io.github.tavoline.Tavoline.svg (a picture
# frame whose pixels turn into coloured characters). The PNGs are kept in the tree so that building needs
# no SVG renderer; scripts/check-package fails when they no longer match the artwork. Needs rsvg-convert
# (librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/icons"
id=io.github.tavoline.Tavoline
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$id.svg" -o "$id-$size.png"
done
