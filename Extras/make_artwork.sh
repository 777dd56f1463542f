#!/usr/bin/env bash
# Draws Osku's own artwork with ImageMagick:
#   resources/Logo.png            the application mark (512 x 512): a monitor
#                                 receiving a signal, on a blue rounded square
#   resources/Osku_launcher1.gif  the launch animation (480 x 360, white): the
#                                 monitor's signal arcs sweep in while
#                                 "Connecting" counts its dots; 30 frames of
#                                 0.1 s, one pass lasts 3 s and it loops
#
#   bash Extras/make_artwork.sh [resources folder]
#
# The build does not run this script; its output is committed. Set CONVERT to
# pick another ImageMagick binary.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/../resources}"
convert="${CONVERT:-convert}"
command -v "$convert" >/dev/null || { echo "make_artwork.sh: ImageMagick's convert is missing" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

blue='#0A7AFF'
deep='#0047B3'
ink='#1C2B4A'
faint='#C9D6EA'

# A draw command for the upper quarter-circle (from 225 to 315 degrees) of
# radius $3 about ($1,$2), as a polyline with round joins and ends (wide
# stroked arcs and mitred joins come out filled in ImageMagick 6).
arc() {
  awk -v cx="$1" -v cy="$2" -v r="$3" 'BEGIN {
    pi = atan2(0, -1)
    printf "stroke-linejoin round stroke-linecap round polyline"
    for (i = 0; i <= 24; i++) {
      a = (225 + 90 * i / 24) * pi / 180
      printf " %.1f,%.1f", cx + r * cos(a), cy + r * sin(a)
    }
  }'
}

# The logo: a white monitor with its stand, a signal rising inside the screen.
"$convert" -size 512x512 xc:none \
  \( -size 512x512 gradient:"$blue"-"$deep" \) \
  \( -size 512x512 xc:none -fill white -draw 'roundrectangle 16,16 495,495 112,112' \) \
  -delete 0 -alpha off -compose CopyOpacity -composite -compose Over \
  -fill none -stroke white -strokewidth 26 \
  -draw 'roundrectangle 104,118 408,330 26,26' \
  -fill white -stroke none \
  -draw 'roundrectangle 236,330 276,384 6,6' \
  -draw 'roundrectangle 170,378 342,404 13,13' \
  -draw 'circle 256,282 256,264' \
  -fill none -stroke white -strokewidth 18 \
  -draw "$(arc 256 282 50)" \
  -draw "$(arc 256 282 92)" \
  -depth 8 -strip "$work/Logo.png"
mv "$work/Logo.png" "$out/Logo.png"

# The animation: six steps of five frames; the steps light none, one, two,
# three, three and none of the arcs, and the label shows 1, 2, 3, 1, 2, 3 dots.
frames=30
for ((i = 0; i < frames; i++)); do
  lit=$(( (i / 5) % 6 ))          # 0..5: dot only, one to three arcs, then all blink off
  dots=$(( lit % 3 + 1 ))          # 1..3, twice per pass
  arc1=$faint; arc2=$faint; arc3=$faint
  (( lit >= 1 && lit <= 4 )) && arc1=$blue
  (( lit >= 2 && lit <= 4 )) && arc2=$blue
  (( lit >= 3 && lit <= 4 )) && arc3=$blue
  label="Connecting$(printf '%*s' "$dots" '' | tr ' ' '.')"
  "$convert" -size 480x360 xc:white \
    -fill none -stroke "$ink" -strokewidth 10 \
    -draw 'roundrectangle 130,50 350,216 16,16' \
    -fill "$ink" -stroke none \
    -draw 'roundrectangle 226,216 254,252 4,4' \
    -draw 'roundrectangle 180,248 300,262 7,7' \
    -fill "$blue" -draw 'circle 240,184 240,173' \
    -fill none -strokewidth 11 \
    -stroke "$arc1" -draw "$(arc 240 184 32)" \
    -stroke "$arc2" -draw "$(arc 240 184 58)" \
    -stroke "$arc3" -draw "$(arc 240 184 84)" \
    -stroke none -fill "$ink" -font DejaVu-Sans -pointsize 28 \
    -annotate +164+318 "$label" \
    "$work/frame-$(printf '%02d' "$i").png"
done
"$convert" -delay 10 -loop 0 "$work"/frame-*.png -layers OptimizeTransparency -colors 32 "$work/anim.gif"
mv "$work/anim.gif" "$out/Osku_launcher1.gif"
echo "make_artwork.sh: wrote $out/Logo.png and $out/Osku_launcher1.gif"
