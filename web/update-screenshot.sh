#!/usr/bin/env bash
# Runs the page's tests, which save screenshots of a successful update in
# each engine and colour scheme (build/web/screenshots/), and copies
# Chromium's light one to web/screenshot.png, the picture the README shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --workflow --preset web
cp build/web/screenshots/chromium-light.png web/screenshot.png
echo "wrote web/screenshot.png"
