# Running the Windows build's programs on Linux: every test goes through
# <build>/wine-run, which uses a private wine prefix in the build folder,
# with no display, no dialogs and no wine debug output.
find_program(AMBIMINT_WINE NAMES wine64 wine HINTS /usr/lib/wine REQUIRED)
find_program(AMBIMINT_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine REQUIRED)
set(AMBIMINT_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${AMBIMINT_WINE_RUN} CONTENT [[#!/bin/sh
# Runs a Windows program under wine in this build's own prefix.
# A prefix the caller names is kept (the window's tests prepare one of their own).
export WINEPREFIX="${WINEPREFIX:-@CMAKE_BINARY_DIR@/wineprefix}" WINEDEBUG=-all
# wine reads and passes file names and arguments in the locale's character
# set: UTF-8, whatever the caller's locale (a bare system has none).
export LC_ALL=C.UTF-8
# No .NET or browser engine installers, no menu entries: nothing pops up.
export WINEDLLOVERRIDES='mscoree=;mshtml=;winemenubuilder.exe=d'
# No display unless the caller lends one (the window's tests do).
[ -n "${AMBIMINT_WINE_DISPLAY:-}" ] || unset DISPLAY WAYLAND_DISPLAY
# wine maps a page at a fixed address as it starts; without its preloader
# (Debian ships none) a randomised layout sometimes holds that address
# already, and the program ends at once with status 1 and no word, about one
# start in three thousand. setarch -R keeps wine and all it starts
# unrandomised.
# "wine-run --server" starts one server for a whole test run, once the one
# that made the prefix has ended, and keeps it a minute past its last
# program: a program started while a server is just exiting can fail, or get
# a new server that read the registry before the last change was saved.
# "wine-run --stop" ends it.
case "${1:-}" in
  --server)
    '@AMBIMINT_WINESERVER@' -w
    setarch -R '@AMBIMINT_WINESERVER@' -p60 </dev/null >/dev/null 2>&1 || exit 1
    # Its services start with the first program and live as long as the
    # server: started here, they hold no test's output open.
    exec setarch -R '@AMBIMINT_WINE@' cmd /c exit </dev/null >/dev/null 2>&1 ;;
  --stop) exec '@AMBIMINT_WINESERVER@' -k ;;
esac
exec setarch -R '@AMBIMINT_WINE@' "$@"
]] @ONLY)
file(CHMOD ${AMBIMINT_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${AMBIMINT_WINE_RUN})
endif()
