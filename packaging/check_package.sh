#!/usr/bin/env bash
# Checks the release's .deb and .tar.gz, as the build made them: the files
# they hold, the control fields and md5sums, the unpacked programs on a
# sample pair, and lintian, which must report no error and no warning; and
# beside them SHA256SUMS, each file checked by it as the Linux player's
# text of the package's kit says, and the entries of the Windows and DOS
# zips.
# Exits 77 (skipped) when a Debian tool it needs is missing.
# Usage: check_package.sh DEB TARBALL SCRATCH_DIR MAKE_PAIR VERSION PROGRAMS TIME
# (PROGRAMS is a CMake list, separated by ";"; TIME is the build's
# SOURCE_DATE_EPOCH.)
set -euo pipefail
deb=$1 tgz=$2 scratch=$3 make_pair=$4 version=$5 time=$7
IFS=';' read -r -a programs <<<"$6"

for tool in dpkg-deb lintian readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (Debian: apt-get install dpkg-dev lintian binutils); skipped"
    exit 77
  fi
done

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch"
mkdir -p "$scratch"
for package in "$deb" "$tgz"; do
  [ -f "$package" ] || { fail "the build made no $(basename "$package")"; exit 1; }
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
           "-rw-r--r-- root/root ./usr/share/doc/tobrevin/copyright"
           "-rw-r--r-- root/root ./usr/share/lintian/overrides/tobrevin"
           "-rw-r--r-- root/root ./usr/share/tobrevin/tobrevin.html"
           "-rw-r--r-- root/root ./usr/share/tobrevin/windows/tobrevin.exe"
           "-rw-r--r-- root/root ./usr/share/tobrevin/dos/TOBREVIN.COM"
           "-rwxr-xr-x root/root ./usr/share/tobrevin/linux/tobrevin")
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort >"$scratch/deb-files"
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected-files"
if ! diff -u "$scratch/expected-files" "$scratch/deb-files"; then
  fail "the .deb holds other files than expected (- expected, + found)"
fi

# Every folder 0755, everything root's, every time the same.
if dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"' | grep .; then
  fail "folders of the .deb above are not 0755"
fi
if [ "$(dpkg-deb -c "$deb" | awk '{ print $4, $5 }' | sort -u | wc -l)" -ne 1 ]; then
  fail "the .deb's entries do not share one time"
fi

# The .tar.gz holds the same files under one top folder, with the same
# modes, owned by 0/0, in the order of their names; gzip wrote no name or time.
tar -tzvf "$tgz" --numeric-owner |
  awk '$1 !~ /^d/ { sub(/^[^\/]*\//, "./", $6); print $1, $2, $6 }' | sort -k3 >"$scratch/tgz-entries"
sed 's|root/root|0/0|' "$scratch/deb-files" | sort -k3 >"$scratch/deb-entries"
if ! diff -u "$scratch/deb-entries" "$scratch/tgz-entries"; then
  fail "the .tar.gz holds other files than the .deb (- .deb, + .tar.gz)"
fi
tar -tzf "$tgz" >"$scratch/tgz-names"
if ! LC_ALL=C sort -c "$scratch/tgz-names" 2>/dev/null; then
  fail "the .tar.gz's entries are not in the order of their names"
fi
case $(od -An -tx1 -j3 -N5 "$tgz" | tr -d ' \n') in
  0000000000) ;;
  *) fail "the .tar.gz's gzip header carries a name or a time" ;;
esac

# The control fields that the package promises.
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "Section is not utils"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "Depends, computed from the programs, lacks libc6: '$depends'"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
echo "Depends: $depends"
# Installed-Size: the files' sizes in KiB, each rounded up, and 1 for each
# folder below the top, whatever file system the build ran on.
size=$(dpkg-deb -c "$deb" | awk '$6 != "./" { kib += ($1 ~ /^d/) ? 1 : int(($3 + 1023) / 1024) } END { print kib }')
[ "$(dpkg-deb -f "$deb" Installed-Size)" = "$size" ] ||
  fail "Installed-Size is $(dpkg-deb -f "$deb" Installed-Size), not the files' $size KiB"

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
# The control area's md5sums: a line for each file under usr/, in the
# order of their names, each sum the unpacked file's own.
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./md5sums >"$scratch/md5sums" ||
  fail "the .deb has no md5sums"
awk '{ print $2 }' "$scratch/md5sums" >"$scratch/md5sums-names"
if ! LC_ALL=C sort -c "$scratch/md5sums-names" 2>/dev/null; then
  fail "the .deb's md5sums are not in the order of their names"
fi
awk '{ sub(/^\.\//, "", $3); print $3 }' "$scratch/deb-files" | LC_ALL=C sort >"$scratch/deb-names"
if ! diff -u "$scratch/deb-names" <(LC_ALL=C sort "$scratch/md5sums-names"); then
  fail "the .deb's md5sums list other files than it holds (- held, + listed)"
fi
(cd "$root" && md5sum -c --quiet --strict "$scratch/md5sums") || fail "the .deb's md5sums do not check"

run=$scratch/run
mkdir -p "$run"
(cd "$run" && "$make_pair" 1024)
# The unpacked kit on the same pair, for the Linux player's text it makes.
"$root/usr/bin/tobrevin-kit" --templates "$root/usr/share/tobrevin" "$run/old.dat" "$run/new.dat" \
  "$scratch/kit" >/dev/null || fail "the unpacked tobrevin-kit made no kit"
tar -xzf "$scratch/kit/tobrevin-$version-linux.tar.gz" -C "$scratch/kit" ||
  fail "the unpacked kit's tarball does not unpack"
transcript=$(cd "$run" && printf 'old.dat\n' | "$root/usr/bin/tobrevin") && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the unpacked tobrevin exited $status"
[ "$(printf '%s\n' "$transcript" | tail -n 1)" = 'Done!' ] ||
  fail "the unpacked tobrevin ended with '$(printf '%s\n' "$transcript" | tail -n 1)'"
cmp "$run/old.dat" "$run/new.dat" || fail "the updated data file differs from the new release"
[ ! -e "$run/tobrevin.tmp" ] || fail "tobrevin.tmp was left behind"

# lintian: no error and no warning; the tags that do not apply to the
# kit's templates are overridden in the package, each with its reason.
lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
cat "$scratch/lintian.log"
if grep -q '^[EW]: ' "$scratch/lintian.log"; then
  fail "lintian reports errors or warnings"
fi

# SHA256SUMS beside them checks, over exactly the release's five files; the
# zips hold their entries in the order of their names, with fixed modes and
# the build's one time in UTC, in DOS's two-second steps.
release=$(dirname "$deb")
(cd "$release" && sha256sum -c --strict --quiet SHA256SUMS) || fail "SHA256SUMS does not check"
[ "$(awk '{ print $2 }' "$release/SHA256SUMS" | tr '\n' ' ')" = \
  "tobrevin-$version-Linux.tar.gz tobrevin-$version-dos.zip tobrevin-$version-windows.zip tobrevin.html $(basename "$deb") " ] ||
  fail "SHA256SUMS covers other files: $(awk '{ print $2 }' "$release/SHA256SUMS" | tr '\n' ' ')"
# A player who has SHA256SUMS and one of the files checks it with the
# command that the Linux player's text, as the package's kit makes it,
# gives.
mapfile -t listed < <(awk '{ print $2 }' "$release/SHA256SUMS")
bash "$(dirname "$0")/check_download.sh" "$scratch/kit/tobrevin-$version-linux/README.txt" \
  "$release/SHA256SUMS" "$scratch/downloads" "${listed[@]/#/$release/}" ||
  fail "a download beside SHA256SUMS alone does not check as the Linux player's text says"
if command -v zipinfo >/dev/null; then
  shown=$(date -u -d "@$((time - time % 2))" +%Y%m%d.%H%M%S)
  windows=tobrevin-$version-windows/
  expected="drwxr-xr-x $windows -rw-r--r-- ${windows}README.txt"
  for program in $(printf '%s.exe\n' "${programs[@]}" | grep -v '^tobrevin-kit' | LC_ALL=C sort); do
    expected+=" -rwxr-xr-x $windows$program"
  done
  found=$(TZ=Pacific/Kiritimati zipinfo -l -T "$release/tobrevin-$version-windows.zip" |
          awk '$1 ~ /^[-d]r/ { print $1, $9; times[$8] = 1 } END { for (t in times) print t }' | tr '\n' ' ')
  [ "$found" = "$expected $shown " ] || fail "the Windows zip holds '$found', not '$expected $shown'"
  found=$(TZ=Pacific/Kiritimati zipinfo -l -T "$release/tobrevin-$version-dos.zip" |
          awk '$1 ~ /^[-d]r/ { print $1, $9; times[$8] = 1 } END { for (t in times) print t }' | tr '\n' ' ')
  [ "$found" = "-rw-r--r-- README.TXT -rwxr-xr-x TOBREVIN.COM $shown " ] ||
    fail "the DOS zip holds '$found'"
else
  echo "zipinfo is not installed (Debian: apt-get install unzip): the zips' entries were not read"
fi

# The sizes, for the record: the packages and the stripped programs.
ls -l "$deb" "$tgz"
(cd "$root/usr/bin" && ls -l "${programs[@]}")
if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
