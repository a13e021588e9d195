# Sourced by the shell tests: check NAME EXPECTED ACTUAL, and the verdict.
fail=0
check() {
    if [ "$2" != "$3" ]; then echo "FAIL $1: expected [$2], got [$3]"; fail=1; else echo "ok   $1"; fi
}
