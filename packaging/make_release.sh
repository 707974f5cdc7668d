#!/usr/bin/env bash
# Makes the release's .deb (with dpkg-deb) and .tar.gz (with PACK, the
# build's tobrevin_pack, the kit's own archive writers) from what `cmake
# --install` puts under /usr, then SHA256SUMS over them and the other
# release files. Every byte comes from the build alone: the files are
# installed with fixed modes and every folder is 0755 under any umask,
# every time is TIME (SOURCE_DATE_EPOCH), the owners are root, the entries
# are sorted, Installed-Size is the sum of the files' sizes, and the gzip
# holds no name or time.
# Usage: make_release.sh CMAKE PACK BUILD_DIR CONTROL TIME DEB TARBALL OTHER_FILE...
set -euo pipefail
cmake=$1 pack=$2 build=$3 control=$4 time=$5 deb=$6 tarball=$7
shift 7
others=("$@")
export LC_ALL=C SOURCE_DATE_EPOCH=$time
for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (Debian: apt-get install dpkg-dev)" >&2; exit 1; }
done

stage=$build/release-stage
name=$(basename "$tarball" .tar.gz)
root=$stage/$name
rm -rf "$stage"
mkdir -p "$stage"
mkdir -m 0755 "$root" "$root/DEBIAN"
DESTDIR=$root "$cmake" --install "$build" --strip >"$stage/install.log"
# Every folder 0755, whatever the umask the install made them under; the
# files have their modes from install() itself.
find "$root" -type d -exec chmod 0755 {} +

# The control file: the fields from the build, the size of the files in
# KiB (each rounded up, each folder 1), and the libraries the programs in
# /usr/bin need, as dpkg-shlibdeps finds them.
mkdir -p "$stage/shlibdeps/debian"
: >"$stage/shlibdeps/debian/control"
depends=$(cd "$stage/shlibdeps" && dpkg-shlibdeps -O "$root"/usr/bin/* | sed -n 's/^shlibs:Depends=//p')
size=$(cd "$root" && find usr \( -type f -printf '%s\n' \) -o \( -printf 'dir\n' \) |
       awk '$1 == "dir" { kib += 1; next } { kib += int(($1 + 1023) / 1024) } END { print kib }')
{
  sed -n '/^Description:/q;p' "$control"
  echo "Installed-Size: $size"
  echo "Depends: $depends"
  sed -n '/^Description:/,$p' "$control"
} >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$time" {} +

dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$root" "$deb.part" >/dev/null
mv "$deb.part" "$deb"
"$pack" "$tarball" "$time" "$name/" "tree:$root/usr"

# SHA256SUMS, in sha256sum -c form, over the release's files by name.
cd "$(dirname "$deb")"
names=()
for file in "$deb" "$tarball" "${others[@]}"; do
  [ "$(dirname "$file")" = "$PWD" ] || { echo "$file is not in $PWD" >&2; exit 1; }
  names+=("$(basename "$file")")
done
printf '%s\n' "${names[@]}" | sort | xargs sha256sum >SHA256SUMS.part
mv SHA256SUMS.part SHA256SUMS
