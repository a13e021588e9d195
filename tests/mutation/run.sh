#!/usr/bin/env bash
# How strong the tests are: each patch in tests/mutation/patches/ plants one
# small fault in a scratch copy of the tree (never in this work tree); the
# copy is built with the sanitizers and the tests the patch names run on it.
# A fault they miss "survived". Not part of the test command.
#
# Usage: tests/mutation/run.sh [--work DIR] [--jobs N] [PATCH...]
#   --work DIR  keep the scratch copy and its build in DIR, to build less next
#               time (default: a temporary folder, removed at the end)
#   --jobs N    parallel build jobs and tests (default: AMBIMINT_JOBS or 4)
#   PATCH...    only these patches (file names or paths; default: all)
#
# A patch file starts with "# what it plants" and "# tests: REGEX" (a ctest
# -R pattern), then a unified diff against the tree's root. One that no
# longer applies, as the code moved on, is "stale"; one that no longer
# compiles is "not built"; neither counts. A patch whose header has a line
# "# equivalent: WHY" changes nothing one could observe: it is reported as
# "equivalent" and neither applied nor counted. Exit status: 0 when every
# built fault was caught, 1 when one survived, 2 when the tests fail
# without any.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel) || exit 2
work= jobs=${AMBIMINT_JOBS:-4}
chosen=()
while [ $# -gt 0 ]; do
    case $1 in
    --work) work=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "run.sh: unknown option '$1'" >&2; exit 2 ;;
    *) chosen+=("$1"); shift ;;
    esac
done
if [ ${#chosen[@]} -eq 0 ]; then
    chosen=("$here"/patches/*.patch)
fi
patches=()
for p in "${chosen[@]}"; do
    [ -f "$p" ] || p=$here/patches/$(basename "$p" .patch).patch
    [ -f "$p" ] || { echo "run.sh: no patch '$p'" >&2; exit 2; }
    patches+=("$(cd "$(dirname "$p")" && pwd)/$(basename "$p")")
done

if [ -z "$work" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/ambimint-mutation.XXXXXX") || exit 2
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work" && work=$(cd "$work" && pwd)
pristine=$work/pristine src=$work/src build=$work/build logs=$work/logs
mkdir -p "$logs"

# The tree as it is now, committed or not: a pristine copy, and a working
# copy that takes only the files that differ, with a fresh time, so that a
# kept build rebuilds what changed and nothing else.
rm -rf "$pristine" && mkdir -p "$pristine" "$src" || exit 2
(cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$pristine" -xf - || exit 2
sync_file() { # relative path: the working copy's file made the pristine one
    if [ -f "$pristine/$1" ]; then
        cmp -s "$pristine/$1" "$src/$1" && return 0
        mkdir -p "$(dirname "$src/$1")" && cp "$pristine/$1" "$src/$1"
    else
        rm -f "$src/$1"
    fi
}
(cd "$pristine" && find . -type f -printf '%P\n') | while IFS= read -r f; do sync_file "$f"; done
(cd "$src" && find . -type f -printf '%P\n') | while IFS= read -r f; do [ -e "$pristine/$f" ] || rm -f "$src/$f"; done

# A fault that loops and grows is ended at 2 GB or by the time limit.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:hard_rss_limit_mb=2048
export LSAN_OPTIONS=suppressions=$src/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build_tree() { # log file
    { [ -f "$build/build.ninja" ] || cmake -S "$src" -B "$build" -G Ninja -DAMBIMINT_SANITIZE=ON -DAMBIMINT_BUILD_BENCH=OFF; } >"$1" 2>&1 &&
        cmake --build "$build" --parallel "$jobs" >>"$1" 2>&1
}
run_tests() { # regex, log file: fails when a test fails or none matches
    (cd "$build" && ctest -R "$1" --parallel "$jobs" --timeout 300 --output-on-failure) >"$2" 2>&1 &&
        ! grep -q '^No tests were found' "$2"
}
tests_of() { sed -n 's/^# tests: //p' "$1" | head -n 1; }
what_of() { sed -n '1s/^# //p' "$1"; }
is_equivalent() { grep -q '^# equivalent: ' "$1"; }
files_of() { sed -n 's|^+++ b/\([^[:space:]]*\).*|\1|p' "$1"; }

echo "Building the scratch copy in $work ..."
build_tree "$logs/build.log" || { echo "the tree itself does not build: $logs/build.log" >&2; exit 2; }
# Each set of tests once without a fault: they must pass, and match something.
for p in "${patches[@]}"; do tests_of "$p"; done | sort -u >"$logs/test-sets"
set_number=0
while IFS= read -r regex; do
    set_number=$((set_number + 1))
    if ! run_tests "$regex" "$logs/baseline-$set_number.log"; then
        echo "the tests '$regex' fail, or none matches, without any fault planted:" >&2
        grep -E '\(Failed\)|\(Timeout\)|Not Run|\*\*\*|^No tests' "$logs/baseline-$set_number.log" >&2
        exit 2
    fi
done <"$logs/test-sets"

caught=0 survived=0 stale=0 unbuilt=0 equivalent=0
for p in "${patches[@]}"; do
    name=$(basename "$p" .patch)
    regex=$(tests_of "$p")
    if is_equivalent "$p"; then
        result=equivalent
        equivalent=$((equivalent + 1))
    elif [ -z "$regex" ] || ! patch -d "$src" -p1 --dry-run -s -F0 <"$p" >/dev/null 2>&1; then
        result=stale
        stale=$((stale + 1))
    else
        patch -d "$src" -p1 -s -F0 --no-backup-if-mismatch <"$p" >/dev/null
        if ! build_tree "$logs/$name.build.log"; then
            result="not built"
            unbuilt=$((unbuilt + 1))
        elif run_tests "$regex" "$logs/$name.test.log"; then
            result=survived
            survived=$((survived + 1))
        else
            result=caught
            caught=$((caught + 1))
        fi
        for f in $(files_of "$p"); do sync_file "$f"; done
    fi
    printf '%-10s %-40s %s\n' "$result" "$name" "$(what_of "$p")"
done
built=$((caught + survived))
percent=$([ $built -gt 0 ] && echo $((100 * caught / built)) || echo 0)
echo "caught $caught of $built built faults ($percent %); $survived survived, $stale stale, $unbuilt not built, $equivalent equivalent"
[ $survived -eq 0 ]
