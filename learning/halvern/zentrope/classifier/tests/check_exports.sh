#!/bin/sh
# Checks that a JNI library exports exactly its three entry points, each under
# the symbol version VERS_1.0.
#   check_exports.sh READELF LIBRARY
set -eu
readelf="$1"
library="$2"
prefix=Java_com_norvane_tavlo_brisquel_zentrope_android_SensitiveClassifierJni_
expected="${prefix}internalClose@@VERS_1.0
${prefix}isSensitive@@VERS_1.0
${prefix}loadModel@@VERS_1.0"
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
echo "exports of $library: the three entry points under VERS_1.0"
