#!/bin/sh
# Lints the given manual pages with mandoc: every warning or error fails.
# Exits 77 (skipped) when mandoc is not installed.
# Usage: lint_manual_pages.sh PAGE...
if ! command -v mandoc >/dev/null; then
  echo "mandoc is not installed (Debian: apt-get install mandoc); skipped"
  exit 77
fi
if [ $# -eq 0 ]; then
  echo "no manual pages given" >&2
  exit 1
fi
# mandoc prints nothing and exits 0 when no page has a warning.
output=$(mandoc -Tlint -W warning "$@" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$output" ]; then
  printf '%s\n' "$output"
  exit 1
fi
echo "$# manual pages, no warnings"
