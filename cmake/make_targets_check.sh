#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# What the Makefile's two commands build, read from `make -n`: `make run` builds the `earlyio`
# target alone (not every test, benchmark and firmware target first), and `make test` builds
# the host code as a Release build and configures its own builds with warnings as errors.
set -eu
root=$1
run=$(make -n -s -C "$root" run BUILD=build-check-run 2>/dev/null | grep 'cmake --build' || true)
echo "$run" | grep -q -- '--target earlyio$' || { echo "make run does not build earlyio alone"; exit 1; }
if echo "$run" | grep -qv -- '--target'; then
  echo "make run builds more than earlyio:"; echo "$run"; exit 1
fi
# Continued lines joined, one command a line.
test_plan=$(make -n -s -C "$root" test BUILD=build-check-test 2>/dev/null |
            sed -e ':a' -e '/\\$/N; s/\\\n//; ta')
echo "$test_plan" | grep -q -- '-DCMAKE_BUILD_TYPE=Release' ||
  { echo "make test has no Release build"; exit 1; }
echo "$test_plan" | grep 'cmake -S' | grep -v -- '-DEARLYIO_WERROR=ON' | grep -v 'fuzz' && {
  echo "a configure of make test leaves warnings as warnings"; exit 1; }
echo "make run builds earlyio alone; make test includes the Release build"
