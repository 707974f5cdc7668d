#!/usr/bin/env bash
# Makes the .deb and the .tar.gz with CPack into a scratch folder and checks
# them: the files they hold, the control fields, the unpacked programs on a
# sample pair, and lintian, which must report no error and no warning
# beyond the ones named as allowed.
# Exits 77 (skipped) when a Debian tool it needs is missing. CPACK_COMMAND
# in the environment names the cpack to run.
# Usage: check_package.sh BUILD_DIR SCRATCH_DIR MAKE_PAIR VERSION PROGRAMS ALLOWED_WARNINGS
# (PROGRAMS and ALLOWED_WARNINGS are CMake lists, separated by ";".)
set -euo pipefail
build=$1 scratch=$2 make_pair=$3 version=$4
IFS=';' read -r -a programs <<<"$5"
IFS=';' read -r -a allowed <<<"${6:-}"

for tool in dpkg-deb dpkg-shlibdeps lintian readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (Debian: apt-get install dpkg-dev lintian binutils); skipped"
    exit 77
  fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch"
"${CPACK_COMMAND:-cpack}" --config "$build/CPackConfig.cmake" -B "$scratch" -G 'DEB;TGZ' >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$scratch/tobrevin_${version}_${arch}.deb
tgz=$scratch/tobrevin-${version}-Linux.tar.gz
for package in "$deb" "$tgz"; do
  [ -f "$package" ] || { fail "CPack made no $(basename "$package")"; ls "$scratch"; exit 1; }
done

# The files of the .deb: exactly these, each with its mode, owned by root.
expected=()
for program in "${programs[@]}"; do
  expected+=("-rwxr-xr-x root/root ./usr/bin/$program"
             "-rw-r--r-- root/root ./usr/share/man/man1/$program.1.gz")
done
expected+=("-rw-r--r-- root/root ./usr/share/man/man5/tobrevin.5.gz"
           "-rw-r--r-- root/root ./usr/share/doc/tobrevin/README.md"
           "-rw-r--r-- root/root ./usr/share/doc/tobrevin/changelog.gz"
           "-rw-r--r-- root/root ./usr/share/doc/tobrevin/copyright")
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$scratch/deb-files"
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected-files"
if ! diff -u "$scratch/expected-files" "$scratch/deb-files"; then
  fail "the .deb holds other files than expected (- expected, + found)"
fi

# The .tar.gz holds the same files under one top folder.
tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/|./|' | sort >"$scratch/tgz-files"
awk '{ print $3 }' "$scratch/deb-files" | sort >"$scratch/deb-paths"
if ! diff -u "$scratch/deb-paths" "$scratch/tgz-files"; then
  fail "the .tar.gz holds other files than the .deb (- .deb, + .tar.gz)"
fi

# The control fields that the package promises.
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "Section is not utils"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends, computed from the programs, lacks libc6: '$depends'"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
echo "Depends: $depends"

# Unpacked: the programs are stripped, the compressed files carry no name
# or time stamp (gzip -9n), and the tool updates a sample pair.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
for program in "${programs[@]}"; do
  if readelf -S "$root/usr/bin/$program" | grep -Eq '\.symtab|\.debug_'; then
    fail "$program is not stripped"
  fi
  # The update takes no options; the companions answer --help.
  [ "$program" = tobrevin ] && continue
  "$root/usr/bin/$program" --help </dev/null >/dev/null 2>&1 ||
    fail "$program --help did not exit 0"
done
for gz in "$root"/usr/share/man/man[15]/*.gz "$root/usr/share/doc/tobrevin/changelog.gz"; do
  # Byte 3 holds the flags (8: a file name follows), bytes 4 to 7 the time.
  header=$(od -An -tx1 -N8 "$gz" | tr -d ' \n')
  case $header in
    1f8b08[0-7]000000000) ;;
    *) fail "$(basename "$gz") carries a name or a time stamp (header $header)" ;;
  esac
done
run=$scratch/run
mkdir -p "$run"
(cd "$run" && "$make_pair" 1024)
transcript=$(cd "$run" && printf 'old.dat\n' | "$root/usr/bin/tobrevin") && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the unpacked tobrevin exited $status"
[ "$(printf '%s\n' "$transcript" | tail -n 1)" = 'Done!' ] ||
  fail "the unpacked tobrevin ended with '$(printf '%s\n' "$transcript" | tail -n 1)'"
cmp "$run/old.dat" "$run/new.dat" || fail "the updated data file differs from the new release"
[ ! -e "$run/tobrevin.tmp" ] || fail "tobrevin.tmp was left behind"

# lintian: no error, and no warning but the allowed ones.
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
cat "$scratch/lintian.log"
if grep -q '^E: ' "$scratch/lintian.log"; then
  fail "lintian reports errors"
fi
while read -r line; do
  tag=$(awk '{ print $3 }' <<<"$line")
  found=no
  for name in "${allowed[@]}"; do [ "$tag" = "$name" ] && found=yes; done
  [ $found = yes ] || fail "lintian warning not among the allowed ones: $line"
done < <(grep '^W: ' "$scratch/lintian.log" || true)

# The sizes, for the record: the packages and the stripped programs.
ls -l "$deb" "$tgz"
(cd "$root/usr/bin" && ls -l "${programs[@]}")
if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
