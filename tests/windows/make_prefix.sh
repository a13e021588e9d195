#!/bin/sh
# Makes the private wine prefix ($WINEPREFIX) the Windows tests run in, with
# two things a Windows desktop has and a fresh prefix lacks: the file of the
# "MS Sans Serif" face (registered as sserife.fon, the file left out; Debian's
# fonts-wine has it) and the association of .txt files with the text editor.
set -eu
wineboot --init
wineserver --wait
cp /usr/share/wine/fonts/sserife.fon "$WINEPREFIX/drive_c/windows/Fonts/"
wine reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null
wineserver --wait
