#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Every tracked source, script and build file names its licence on its first line (the second
# after a "#!" line): C and C++ sources, headers and .def lists, assembly and linker scripts,
# CMake, shell, Python, Makefiles, pkg-config templates, Markdown and the Debian build files.
# Data (JSON, fuzz corpora) and files whose format allows no comment are not sources.
set -eu
root=$1
line='SPDX-License-Identifier: Apache-2.0'
files=$(git -C "$root" ls-files 2>/dev/null) || { echo "skipped: $root is not a git checkout"; exit 0; }
missing=0
for f in $files; do
  case "$f" in
    *.c | *.cpp | *.h | *.def | *.S | *.ld | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.sh | \
    *.py | Makefile | */Makefile | *.in | *.md | debian/rules | debian/control | debian/*.install | \
    debian/*.lintian-overrides) ;;
    *) continue ;;
  esac
  [ -f "$root/$f" ] || continue
  first=$(head -n 1 "$root/$f")
  case "$first" in
    '#!'*) first=$(sed -n 2p "$root/$f") ;;
  esac
  case "$first" in
    *"$line"*) ;;
    *) echo "$f: no '$line' on its first line"; missing=$((missing + 1)) ;;
  esac
done
[ "$missing" -eq 0 ] || { echo "$missing files without their licence line"; exit 1; }
echo "every source, script and build file names its licence"
