#!/usr/bin/env bash
# Builds the library sources and golden_features_main.cpp as a 32-bit
# program with the given C++ compiler and runs it. Exits 77 (skipped) when
# the compiler cannot produce 32-bit C++ programs here.
#   golden_32bit.sh CXX OUTPUT_DIR ALGO_DIR SOURCE...
set -euo pipefail
cxx="$1"; out="$2"; algo="$3"; shift 3
mkdir -p "$out"
probe="$out/probe.cpp"
printf '#include <vector>\nint main() { return std::vector<int>(1)[0]; }\n' >"$probe"
if ! "$cxx" -m32 -std=c++20 "$probe" -o "$out/probe" 2>/dev/null; then
  echo "no 32-bit C++ toolchain; skipped"
  exit 77
fi
"$cxx" -m32 -std=c++20 -O2 -Wall -Wextra -I"$algo" -I"$algo/include" \
  "$@" "$algo/testing/test_allocator.cpp" "$algo/tests/golden_features_main.cpp" -o "$out/golden_features_32"
"$out/golden_features_32"
