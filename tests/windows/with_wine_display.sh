#!/bin/sh
# Runs a command for wine on a private X server with a window manager:
# Xvfb and openbox (with_xvfb.sh). The Linux build's Qt platform choice is
# dropped, since wine hands the environment on to the Windows program.
# Usage: with_wine_display.sh COMMAND [ARG...]
here=$(dirname "$0")
exec sh "$here/../with_xvfb.sh" sh -c '
  unset QT_QPA_PLATFORM
  export AMBIMINT_WINE_DISPLAY=1 LC_ALL=C.UTF-8
  setarch -R "$@"  # unrandomised, as wine-run explains
  status=$?
  wineserver -k 2>/dev/null  # the prefix is private: its programs end with the display
  exit $status' sh "$@"
