#!/bin/sh
# Checks that a JNI library exports exactly its entry points, each under the
# symbol version VERS_1.0.
#   check_exports.sh READELF LIBRARY PREFIX NAME...
# Each export is PREFIX followed by one NAME; NAMEs in sorted order.
set -eu
readelf="$1"
library="$2"
prefix="$3"
shift 3
expected=$(for name in "$@"; do echo "${prefix}${name}@@VERS_1.0"; done)
# Defined dynamic symbols, without the version's own definition (ABS).
actual=$("$readelf" --dyn-syms --wide "$library" |
  awk '$7 != "UND" && $7 != "ABS" && ($5 == "GLOBAL" || $5 == "WEAK") { print $8 }' | sort)
if [ "$actual" != "$expected" ]; then
  echo "exports of $library:"
  echo "$actual"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "exports of $library: the $# entry points under VERS_1.0"
