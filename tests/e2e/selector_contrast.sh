#!/bin/sh
# The row selectors as a real X server shows them, under a light and a dark
# palette (the GTK platform theme with Adwaita:dark, as a dark desktop sets
# it): the ring of an unselected circle and the dot of the selected one must
# stand out from the window by at least 3:1, the contrast asked of controls'
# outlines, and so must the Edit menu's unchecked copy-rounded box from the
# menu. ImageMagick reads the pixels; AT-SPI says where the controls are.
# Run under with_xvfb.sh. Screenshots go to $ARTIFACTS.
set -u
. "$(dirname "$0")/../checks.sh"
. "$(dirname "$0")/../x11_windows.sh"
app=$1
here=$(dirname "$0")
ARTIFACTS=${ARTIFACTS:-$(mktemp -d)}
mkdir -p "$ARTIFACTS"
config=$(mktemp -d)
export XDG_CONFIG_HOME="$config" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LC_ALL=C.UTF-8

# x|y|width|height of the radio button named $2 in the listing $1.
selector() { echo "$1" | awk -F'|' -v n="$2" '$1 == "radio button" && $2 == n { print $3, $4, $5, $6; exit }'; }
# The same for the shown menu item named $2, whatever its role; a square at
# its left, where the box is drawn, one pixel inside so that its corner is
# the menu's own colour.
menu_box() { echo "$1" | awk -F'|' -v n="$2" 'NF >= 6 && $2 == n { print $3 + 1, $4, $6, $6; exit }'; }

# The highest contrast ratio between the top-left pixel of the square at the
# left of the selector (its circle and the window around it) and any other.
contrast() {
    set -- $2
    [ $# -eq 4 ] || { echo 0; return; }
    side=$(( $4 - 2 ))
    convert "$shot" -crop "${side}x${side}+$1+$(( $2 + 1 ))" +repage -depth 8 txt:- | awk '
        function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
        /^[0-9]+,[0-9]+:/ {
            match($0, /\(([0-9.]+),([0-9.]+),([0-9.]+)/)
            split(substr($0, RSTART + 1, RLENGTH - 1), c, ",")
            l = 0.2126 * lin(c[1]) + 0.7152 * lin(c[2]) + 0.0722 * lin(c[3])
            if (!seen) { bg = l; seen = 1 }
            r = l > bg ? (l + 0.05) / (bg + 0.05) : (bg + 0.05) / (l + 0.05)
            if (r > best) best = r
        }
        END { printf "%.2f\n", best }'
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { print (a >= b) ? "yes" : "no (" a ")" }'; }

for palette in light dark; do
    if [ "$palette" = dark ]; then
        env="QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark"
    else
        env="QT_QPA_PLATFORMTHEME="
    fi
    (cd / && exec env $env "$app") >>"$ARTIFACTS/contrast.log" 2>&1 &
    pid=$!
    win=$(first_window 20 --name '^Ambimint$')
    # The window is drawn once AT-SPI knows where its selectors are.
    i=0
    until names=$(/usr/bin/python3 "$here/accessible_names.py" ambimint --screen 2>/dev/null) &&
          [ -n "$(selector "$names" 'Austrian Schilling (ATS)')" ] || [ $i -ge 100 ]; do
        sleep 0.2; i=$((i+1))
    done
    shot="$ARTIFACTS/selectors-$palette.png"
    import -window root "$shot"
    ring=$(contrast "$shot" "$(selector "$names" 'Austrian Schilling (ATS)')")
    dot=$(contrast "$shot" "$(selector "$names" 'Euro')")
    echo "$palette palette: unselected ring $ring:1, selected circle $dot:1"
    check "$palette: an unselected selector's ring stands out" yes "$(at_least "$ring" 3)"
    check "$palette: the selected selector stands out" yes "$(at_least "$dot" 3)"
    xdotool key --clearmodifiers alt+e
    i=0
    until names=$(/usr/bin/python3 "$here/accessible_names.py" ambimint --screen 2>/dev/null) &&
          [ -n "$(menu_box "$names" 'Copy rounded value')" ] || [ $i -ge 100 ]; do
        sleep 0.2; i=$((i+1))
    done
    shot="$ARTIFACTS/menu-$palette.png"
    import -window root "$shot"
    box=$(contrast "$shot" "$(menu_box "$names" 'Copy rounded value')")
    echo "$palette palette: unchecked copy-rounded box $box:1"
    check "$palette: the unchecked copy-rounded box stands out" yes "$(at_least "$box" 3)"
    xdotool key --clearmodifiers Escape Escape
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
done
# The dark palette really is dark: its window colour is not the light one.
check "the GTK theme gave a dark palette" yes \
    "$(convert "$ARTIFACTS/selectors-dark.png" -crop 1x1+0+0 +repage -format '%[fx:luminance < 0.3 ? 1 : 0]' info: 2>/dev/null | sed 's/^1$/yes/')"
rm -rf "$config"
exit $fail
