#!/usr/bin/env bash
# Builds a static Qt 6 for 64-bit Windows from Debian's own qt6-base source package, once, and
# prints the folder it is installed in. Later runs find the finished folder and print it at once.
#   scripts/windows-qt.sh   ->  /root/.cache/ambimint/qt6-windows-6.4.2+dfsg-10-5cf017c3f786
#   scripts/windows-qt.sh --cached  ->  the same when it is built already, else exit 1
# The folder's name holds the source version and a hash of the configure line and the toolchain
# file, so changing either builds a new one beside the old.
# Environment: AMBIMINT_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/ambimint),
#              AMBIMINT_QT_JOBS (default 8; the build machine is shared).
# Needs: dpkg-dev, cmake, ninja-build, qt6-base-dev-tools (the host tools), g++-mingw-w64-x86-64-posix.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${AMBIMINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ambimint}
jobs=${AMBIMINT_QT_JOBS:-8}
toolchain=$root/cmake/mingw-w64.cmake
mkdir -p "$cache"

# Wintab is not in Debian's source, hence no tablet events; no network, SQL, printing or tests:
# the window needs Widgets alone.
configure_args=(
  -static -release -xplatform win32-g++ -qt-host-path /usr
  -nomake examples -nomake tests -no-opengl -no-dbus
  -no-feature-sql -no-feature-network -no-feature-testlib -no-feature-printsupport
  -no-feature-concurrent -no-feature-xml -no-feature-tabletevent
  -no-zstd -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype -no-icu -no-pkg-config
)
cmake_args=(-DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)

# A private apt configuration that adds only the source line, taken from the host's own mirror.
apt_dir=$cache/apt
mirror_url() {
  local url
  url=$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | grep -v -- '-security' | head -n1 || true)
  [ -n "$url" ] || url=$(grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
                         | grep -v -- '-security' | sed -E 's/^deb (\[[^]]*\] )?//' | awk '{print $1}' | head -n1 || true)
  [ -n "$url" ] || { echo "no Debian mirror in the host's apt sources" >&2; exit 1; }
  echo "$url"
}
apt_opts=()
setup_apt() {
  mkdir -p "$apt_dir/lists/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(mirror_url) bookworm main" \
    > "$apt_dir/sources.list"
  apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o Dir::State::Lists="$apt_dir/lists" -o APT::Sandbox::User=root)
  apt-get -qq "${apt_opts[@]}" update || echo "apt-get update failed; using the lists there are" >&2
}

key=$( { printf '%s\n' "${configure_args[@]}" "${cmake_args[@]}"; cat "$toolchain"; } | sha256sum | cut -c1-12)
cached() {
  local done
  for done in "$cache"/qt6-windows-*-"$key"/.complete; do
    [ -f "$done" ] && { dirname "$done"; return 0; }
  done
  return 1
}
# --cached: only say where a finished build of this configuration is (exit 1: none), build nothing.
if [ "${1:-}" = --cached ]; then cached; exit; fi
version=
setup_apt && version=$(apt-cache "${apt_opts[@]}" showsrc qt6-base | awk '/^Version:/ {print $2; exit}')
if [ -z "$version" ]; then
  # Offline: a finished build of the same configuration still serves.
  cached && exit 0
  echo "qt6-base source not found" >&2
  exit 1
fi
prefix=$cache/qt6-windows-${version//[:~]/_}-$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work-$key
rm -rf "$work" "$prefix"
mkdir -p "$work"
log=$work/build.log
echo "Building Qt $version for Windows in $work (log: $log), about 6 minutes on 8 cores" >&2
start=$(date +%s)
(cd "$work" && apt-get -qq "${apt_opts[@]}" source "qt6-base=$version") >"$log" 2>&1
src=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
mkdir -p "$work/build"
(cd "$work/build" &&
   "$src/configure" -prefix "$prefix" "${configure_args[@]}" -- \
     -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${cmake_args[@]}" &&
   cmake --build . --parallel "$jobs" &&
   cmake --install .) >>"$log" 2>&1 || { tail -n 40 "$log" >&2; exit 1; }
touch "$prefix/.complete"
echo "Qt for Windows built in $(( $(date +%s) - start )) s" >&2
mv "$log" "$prefix/build.log"
rm -rf "$work"
echo "$prefix"
