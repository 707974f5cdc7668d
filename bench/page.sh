#!/usr/bin/env bash
# Measures the page: its size raw and compressed with gzip, and that of
# its language tables; and on the largest pair, in headless Chromium,
# Firefox and WebKit side by side, the median time from pressing Update to
# the saved download whole on disk, beside the compiled update alone in
# each engine's page (each run a batch of 50 calls, divided), the same with
# the SHA-256 of the result by the browser's own crypto.subtle and by the
# compiled core's, and the native pass, each the median of as many runs on
# the same pair.
#
# Usage: bench/page.sh [RUNS]   (default 20 runs of each)
# Builds the page (build/web/) and the native programs (build/bench/);
# needs what the web workflow needs (Emscripten, Chromium, Firefox ESR,
# WebKitWebDriver, xvfb-run, Node.js, npm).
set -euo pipefail
runs=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
web=$root/build/web
native=$root/build/bench
work=$native/page-bench
large=262140  # 4 * 65,535, the largest declared length

cd "$root"
echo "building the page in $web and the native programs in $native (Release)"
cmake --preset web >/dev/null
cmake --build --preset web >/dev/null
(cd "$web/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DTOBREVIN_BUILD_TESTS=OFF >/dev/null
cmake --build "$native" --target tobrevin_make_pair tobrevin_pass_timing -j 4 >/dev/null

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && "$native/tobrevin_make_pair" $large record)

page=$web/tobrevin.html
raw=$(wc -c <"$page")
compressed=$(gzip -9 -c "$page" | wc -c)
# The bytes of the page's words: all its language tables, and the English one.
lines_bytes() { LC_ALL=C awk -v from="$1" -v to="$2" \
  '$0 ~ from { on = 1 } on { n += length($0) + 1 } on && $0 ~ to { exit } END { print n }' "$page"; }
tables=$(lines_bytes '^const TEXTS = [{]$' '^[}];$')
english=$(lines_bytes '^  en: [{]$' '^  [}],$')
timings=$(NODE_PATH=$web/web/node_modules xvfb-run -a -s "-screen 0 1920x2400x24" \
  node "$root/bench/page_timing.js" "$page" "$work/old.dat" "$work/tobrevin.cnv" "$work/new.dat" "$runs")
native_ms=$("$native/tobrevin_pass_timing" "$runs" "$work/old.dat" "$work/tobrevin.cnv")

printf '%-44s %s\n' "build/web/tobrevin.html, raw" "$raw bytes"
printf '%-44s %s\n' "build/web/tobrevin.html, gzip -9" "$compressed bytes"
printf '%-44s %s\n' "its language tables, raw" "$tables bytes"
printf '%-44s %s\n' "the English table among them" "$english bytes"
echo
echo "$large-byte pair, median of $runs runs each:"
printf '%-10s %26s %28s %24s %24s\n' engine "Update to download whole" "compiled update in the page" \
  "with crypto.subtle SHA" "with the core's SHA"
while read -r engine click core engine_sha core_sha; do
  printf '%-10s %23s ms %25s ms %21s ms %21s ms\n' "$engine" "$click" "$core" "$engine_sha" "$core_sha"
done <<<"$timings"
printf '%-10s %23s    %25s ms\n' native "" "$native_ms"
