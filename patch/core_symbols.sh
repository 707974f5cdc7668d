#!/usr/bin/env bash
# Proves that the core needs no C++ runtime and no heap: its archive may
# call nothing beyond the memory calls and the five stream calls the DOS
# build supplies, and its sources may include nothing beyond <cstdint>,
# <cstddef>, <cstring>, <cstdio> and the core's own headers.
#
# Usage: patch/core_symbols.sh ARCHIVE SOURCE_FOLDER [sanitized]
#   sanitized: the build instruments its code, whose helpers are allowed too.
set -euo pipefail
archive=$1
sources=$2
sanitized=${3:-}

# memcpy, memmove, memset, memcmp: the memory calls. getc, putc, fread,
# fwrite, ferror: the stream calls; glibc may name the first two _IO_getc
# and _IO_putc.
allowed='^(memcpy|memmove|memset|memcmp|getc|_IO_getc|putc|_IO_putc|fread|fwrite|ferror)$'
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage.
instrumented='^(__asan_|__ubsan_|__sanitizer_cov_|__sancov_)'

# The names after a symbol's type letter, one a line, demangled.
names() { awk '$1 ~ /^[A-Za-z]$/ && NF >= 2 { $1 = ""; print substr($0, 2) } NF >= 3 && $2 ~ /^[A-Za-z]$/ { $1 = ""; $2 = ""; print substr($0, 3) }'; }

status=0
# What one object of the archive calls and another defines is the core's own.
defined=$(nm --defined-only -C "$archive" | names | sort -u)
undefined=$(nm -u -C "$archive" | names | sort -u | comm -23 - <(printf '%s\n' "$defined"))
while IFS= read -r symbol; do
  [ -n "$symbol" ] || continue
  if [[ $symbol =~ $allowed ]]; then continue; fi
  if [ "$sanitized" = sanitized ] && [[ $symbol =~ $instrumented ]]; then continue; fi
  echo "the core calls $symbol"
  status=1
done <<<"$undefined"

for source in "$sources"/*.h "$sources"/*.cpp; do
  case $source in *_test.cpp) continue ;; esac
  while IFS= read -r line; do
    header=$(sed -E 's/^#include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$line")
    case $header in
      cstdint | cstddef | cstring | cstdio | patch/*) ;;
      *) echo "$(basename "$source") includes <$header>"; status=1 ;;
    esac
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$source" || true)
done

[ $status -eq 0 ] && echo "the core calls only memory and stream functions"
exit $status
