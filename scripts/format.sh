#!/usr/bin/env bash
# Formats every C++ source of the tree with .clang-format, new files not yet added to git too;
# with --check, changes nothing and fails naming the files that are not formatted.
#   scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

sources=()
while IFS= read -r source; do
    # A file deleted but not yet committed is still listed.
    [[ -f $source ]] && sources+=("$source")
done < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' | sort -u)
if [[ "${1:-}" == --check ]]; then
    unformatted=()
    for source in "${sources[@]}"; do
        if ! clang-format --dry-run --Werror "$source" >/dev/null 2>&1; then
            unformatted+=("$source")
        fi
    done
    if ((${#unformatted[@]} > 0)); then
        echo "Not formatted with .clang-format (run scripts/format.sh):" >&2
        printf '  %s\n' "${unformatted[@]}" >&2
        exit 1
    fi
    exit 0
fi
clang-format -i "${sources[@]}"
