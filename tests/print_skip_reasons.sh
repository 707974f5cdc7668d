#!/bin/sh
# Names on the console, once ctest has run the tests, why each skipped
# test was skipped, as the test itself said it: GoogleTest's reason (the
# lines after "Skipped") or a script's own last line that ends in
# "skipped". ctest runs it after the tests (CTEST_CUSTOM_POST_TEST in the
# build folder's CTestCustom.cmake) on the log it is still writing.
# Usage: print_skip_reasons.sh LOG
log=$1
[ -f "$log" ] || exit 0
LC_ALL=C awk '
  function note(text) {
    if (text == "" || seen[name, text]++) return
    if (!(name in reasons)) order[++count] = name
    reasons[name] = reasons[name] "    " text "\n"
  }
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  /^Output:$/ { output = 1; dashes = 1; reason = 0; next }
  !output { next }
  dashes && /^-+$/ { dashes = 0; next }
  { dashes = 0 }
  /^<end of output>$/ { output = 0; reason = 0; next }
  reason && /^\[/ { reason = 0 }
  reason { note($0); next }
  /: Skipped$/ { reason = 1; next }
  /[;:,] skipped$/ { note($0) }
  END {
    if (count == 0) exit
    print "Why tests were skipped:"
    for (i = 1; i <= count; ++i) printf "  %s\n%s", order[i], reasons[order[i]]
  }
' "$log"
exit 0
