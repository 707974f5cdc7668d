#!/usr/bin/env bash
# Proves that every file-system call of the programs is made in platform/:
# no object outside it calls the C library's file system (open, rename,
# stat, fsync, opendir, ...), a raw descriptor's read or write, or C++'s
# (std::filesystem, file streams), so that the update asks its port for
# each and the companions, the kit and tobrevin_pack ask the port's file
# services, its inputs or its output port. No object at all, platform/'s
# included, carries std::filesystem, which would weigh a megabyte in each
# Windows program. And the update's program defines none of the services
# that only the other programs call, so that the kit's static tobrevin
# carries nothing the update does not call.
#
# Usage: platform/file_calls.sh UPDATE_PROGRAM PLATFORM_ARCHIVE OBJECT...
#   OBJECT: an object or an archive of code outside platform/; a CMake list
#   (a;b) counts as its items.
set -euo pipefail
program=$1
platform=$2
shift 2
objects=()
for argument in "$@"; do
  IFS=';' read -r -a items <<<"$argument"
  objects+=("${items[@]}")
done

# The C library's calls on files, folders and descriptors, glibc's
# fortified and 64-bit names among them.
c_calls='open|open64|__open_2|__open64_2|openat|openat64|__openat_2|__openat64_2|creat|creat64'
c_calls+='|fopen|fopen64|freopen|freopen64|fdopen|tmpfile|tmpfile64|tmpnam|mkstemp|mkstemp64'
c_calls+='|mkostemp|mkdtemp|rename|renameat|renameat2|unlink|unlinkat|remove|rmdir|mkdir|mkdirat'
c_calls+='|mknod|mknodat|mkfifo|mkfifoat|link|linkat|symlink|symlinkat|readlink|readlinkat'
c_calls+='|chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat|truncate|truncate64|ftruncate'
c_calls+='|ftruncate64|utime|utimes|utimensat|futimens|stat|stat64|lstat|lstat64|fstat|fstat64'
c_calls+='|fstatat|fstatat64|statx|__xstat|__xstat64|__lxstat|__lxstat64|__fxstat|__fxstat64'
c_calls+='|__fxstatat|__fxstatat64|statfs|fstatfs|statvfs|fstatvfs|access|faccessat|euidaccess'
c_calls+='|fsync|fdatasync|sync|syncfs|opendir|fdopendir|readdir|readdir64|closedir|scandir'
c_calls+='|dirfd|flock|fcntl|fcntl64|lockf|umask|chdir|fchdir|getcwd|realpath|dup|dup2|dup3'
c_calls+='|close|read|__read_chk|write|pread|pread64|pwrite|pwrite64|lseek|lseek64'
c_calls+='|listxattr|llistxattr|flistxattr|getxattr|lgetxattr|fgetxattr|setxattr|lsetxattr'
c_calls+='|fsetxattr|removexattr|lremovexattr|fremovexattr'
file_calls="^($c_calls)\$|std::(__cxx11::)?(filesystem|__fs)::|std::basic_(if|of|f)stream|std::basic_filebuf"
filesystem='std::(__cxx11::)?(filesystem|__fs)::'

status=0
for object in "${objects[@]}"; do
  while IFS= read -r symbol; do
    [ -n "$symbol" ] || continue
    echo "$(basename "$object") calls $symbol, which only platform/ may"
    status=1
  done < <(nm -u -C "$object" | awk 'NF >= 2 { $1 = ""; print substr($0, 2) }' | sort -u |
             grep -E "$file_calls" || true)
done

while IFS= read -r symbol; do
  [ -n "$symbol" ] || continue
  echo "$(basename "$platform") uses $symbol"
  status=1
done < <(nm -C "$platform" | grep -E "$filesystem" | sed -E 's/^[0-9a-f ]*[A-Za-z] //' | sort -u || true)

# What platform/ serves only the other programs: the companions' file
# services, the output port, the inputs of the kit and tobrevin_pack.
others='tobrevin::(open_scratch_file|open_input_file|name_count|system_output_port|split_path'
others+='|usual_mode|read_input_file|list_folder)\('
while IFS= read -r symbol; do
  [ -n "$symbol" ] || continue
  echo "$(basename "$program") carries $symbol, which the update does not call"
  status=1
done < <(nm -C --defined-only "$program" | sed -E 's/^[0-9a-f ]*[A-Za-z] //' |
           grep -E "$others|$filesystem" | sort -u || true)

[ $status -eq 0 ] &&
  echo "only platform/ calls the file system; no object carries std::filesystem; $(basename "$program") carries only what the update calls"
exit $status
