#!/usr/bin/env bash
# Measures the page: its size raw and compressed with gzip, and on the
# largest pair the median time in headless Chromium from pressing Update to
# the saved download, beside the compiled update alone in the page and the
# native pass, each the median of as many runs on the same pair.
#
# Usage: bench/page.sh [RUNS]   (default 20 runs of each)
# Builds the page (build/web/) and the native programs (build/release/);
# needs what the web workflow needs (Emscripten, Chromium, Node.js, npm).
set -euo pipefail
runs=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
web=$root/build/web
native=$root/build/release
work=$native/page-bench
large=262140  # 4 * 65,535, the largest declared length

cd "$root"
echo "building the page in $web and the native programs in $native (Release)"
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
[ -d "$web/web/node_modules/playwright-core" ] ||
  (cd "$web/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DTOBREVIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$native" --target tobrevin_make_pair tobrevin_pass_timing -j 4 >/dev/null

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && "$native/tobrevin_make_pair" $large)

page=$web/tobrevin.html
raw=$(wc -c <"$page")
compressed=$(gzip -9 -c "$page" | wc -c)
read -r browser_ms core_ms < <(NODE_PATH=$web/web/node_modules node "$root/bench/page_timing.js" \
  "$page" "$work/old.dat" "$work/tobrevin.cnv" "$work/new.dat" "$runs")
native_ms=$("$native/tobrevin_pass_timing" "$runs" "$work/old.dat" "$work/tobrevin.cnv")

printf '%-66s %s\n' "build/web/tobrevin.html, raw" "$raw bytes"
printf '%-66s %s\n' "build/web/tobrevin.html, gzip -9" "$compressed bytes"
printf '%-66s %s\n' "page, Update to saved download, $large-byte pair, median of $runs" "$browser_ms ms"
printf '%-66s %s\n' "compiled update alone, called in the page, same pair, median of $runs" "$core_ms ms"
printf '%-66s %s\n' "native pass in memory, same pair, median of $runs" "$native_ms ms"
