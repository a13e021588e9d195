#!/bin/sh
# Help > License hands the desktop a file URL of ambimint.txt in the
# program's own folder, whatever that folder is called, and starts the
# opener in that folder; nothing runs the path.
set -u
. "$(dirname "$0")/../checks.sh"
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
cat > "$work/bin/xdg-open" <<'OPENER'
#!/bin/sh
pwd > "$OPENED.folder"
printf '%s\n' "$@" > "$OPENED"
OPENER
chmod +x "$work/bin/xdg-open"

folder="$work/My Apps; \$(touch $work/pwned) 'it's' \"q\" é"
mkdir -p "$folder"
cp "$probe" "$folder/converter"
echo "licence" > "$folder/ambimint.txt"

out=$(cd / && OPENED="$work/opened" PATH="$work/bin:/usr/bin:/bin" XDG_CONFIG_HOME="$work/config" \
      "$folder/converter" 2>/dev/null)
check "no dialog" "modal=0" "$out"
# Wait for the detached opener: for its file, not for a time (up to a minute).
i=0; while { [ ! -s "$work/opened" ] || [ ! -s "$work/opened.folder" ]; } && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done
url=$(cat "$work/opened" 2>/dev/null)
check "a file URL" "file://" "$(printf '%s' "$url" | cut -c1-7)"
check "of ambimint.txt in the program's folder" "$folder/ambimint.txt" \
    "$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(urllib.parse.urlparse(sys.argv[1]).path))' "$url")"
check "the opener starts in the program's folder" "$folder" "$(cat "$work/opened.folder" 2>/dev/null)"
check "the path ran nothing" "no" "$([ -e "$work/pwned" ] && echo yes || echo no)"

# Without the licence file the command still shows nothing.
rm -f "$folder/ambimint.txt" "$work/opened"
out=$(cd / && OPENED="$work/opened" PATH="$work/bin:/usr/bin:/bin" XDG_CONFIG_HOME="$work/config" \
      "$folder/converter" 2>/dev/null)
check "missing file, no dialog" "modal=0" "$out"
exit $fail
