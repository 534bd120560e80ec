#!/usr/bin/env bash
# Checks (check) or fixes (fix) the format of every C and C++ file of the tree with clang-format
# and .clang-format, in parallel.
set -euo pipefail
mode=${1:-check}
cd "$(dirname "$0")/.."
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked files and new ones not yet added, as they are on disk.
  mapfile -t sources < <(git ls-files --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h' |
    while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done)
else
  mapfile -t sources < <(find src tools tests bench -name '*.c' -o -name '*.cpp' -o -name '*.h')
fi
jobs=${JOBS:-$(nproc)}  # JOBS=N to share the machine, as ./test
case "$mode" in
  fix)
    printf '%s\0' "${sources[@]}" | xargs -0 -n 8 -P "$jobs" clang-format -i
    echo "format: ${#sources[@]} files formatted"
    ;;
  check)
    if ! report=$(printf '%s\0' "${sources[@]}" |
      xargs -0 -n 8 -P "$jobs" clang-format --dry-run --Werror 2>&1); then
      echo "format: these files are not formatted (clang-format -i FILE, or tools/format.sh fix):" >&2
      grep -o '^[^: ]*:[0-9]*:[0-9]*: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2
      exit 1
    fi
    echo "format: ${#sources[@]} files clean"
    ;;
  *)
    echo "usage: tools/format.sh check|fix" >&2
    exit 2
    ;;
esac
