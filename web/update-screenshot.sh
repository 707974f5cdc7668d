#!/usr/bin/env bash
# Runs the page's tests, which save a screenshot after a successful update,
# and copies it to web/screenshot.png, the picture the README shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --workflow --preset web
cp build/web/screenshot.png web/screenshot.png
echo "wrote web/screenshot.png"
