#!/usr/bin/env bash
# Fails when the given object files or archives contain x86 floating-point
# instructions (x87, scalar or packed SSE/AVX floating arithmetic and
# conversions) or reference floating-point runtime or libm functions.
# Integer SIMD and the register moves compilers use for plain copies are fine.
#   check_no_float.sh FILE...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 FILE..." >&2; exit 2; }

status=0
for file in "$@"; do
  listing="$(objdump -d --no-show-raw-insn "$file")"
  if ! grep -q '>:$' <<<"$listing"; then
    echo "$file: no code found" >&2
    status=1
    continue
  fi
  # Mnemonic column of each instruction line: "addr:<TAB>mnemonic operands".
  found="$(awk -F'\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ { split($2, w, " "); print w[1] }' <<<"$listing" |
    grep -E '^(f[a-z0-9]+|v?(add|sub|mul|div|sqrt|min|max|rcp|rsqrt|round|hadd|hsub|addsub|dp|u?comi|cmp[a-z]*)(ss|sd|ps|pd)|v?cvt[a-z0-9]*|vf(n)?m(add|sub)[a-z0-9]*)$' | sort | uniq -c || true)"
  if [ -n "$found" ]; then
    echo "$file: floating-point instructions:" >&2
    echo "$found" >&2
    status=1
  fi
  calls="$(nm -u "$file" 2>/dev/null | awk '{print $NF}' |
    grep -E '^(sqrt|cbrt|exp|exp2|expm1|log|log2|log10|log1p|pow|sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|hypot|floor|ceil|trunc|round|lround|llround|rint|lrint|nearbyint|fabs|fmod|remainder|fmin|fmax|fma|frexp|ldexp|modf|scalbn)[fl]?$|^__(add|sub|mul|div|neg|cmp|eq|ne|lt|le|gt|ge|unord)[sdtx]f[23]$|^__(float|fix|extend|trunc)[a-z0-9]*$|^__aeabi_[fd]' | sort -u || true)"
  if [ -n "$calls" ]; then
    echo "$file: floating-point runtime calls:" >&2
    echo "$calls" >&2
    status=1
  fi
done
exit $status
