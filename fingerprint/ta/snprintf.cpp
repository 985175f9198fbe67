// fp_snprintf: printf-style formatting bounded to a 256-byte buffer.
//
// Output is counted in full but stored only below index 255; runs of
// literal text and fills are stored in one block and counted arithmetically,
// so a huge width costs no time.
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "fp_snprintf.h"

namespace {

constexpr int64_t kStoredLimit = FP_PATH_BYTES - 1;
// Widths and precisions beyond this read as this; the output is cut anyway.
constexpr int64_t kMaxField = INT_MAX;

struct Output {
  char* buf;
  int64_t length;

  void Run(const char* text, int64_t count) {
    if (buf != nullptr && length < kStoredLimit && count > 0) {
      int64_t stored = count < kStoredLimit - length ? count : kStoredLimit - length;
      memcpy(buf + length, text, static_cast<size_t>(stored));
    }
    length += count;
  }

  void Fill(char c, int64_t count) {
    if (count <= 0) return;
    if (buf != nullptr && length < kStoredLimit) {
      int64_t stored = count < kStoredLimit - length ? count : kStoredLimit - length;
      memset(buf + length, c, static_cast<size_t>(stored));
    }
    length += count;
  }
};

struct Spec {
  bool left = false;
  bool zero_pad = false;
  bool plus = false;
  bool blank = false;
  bool alternate = false;
  int64_t width = 0;
  int64_t precision = -1;  // -1: none
  bool wide = false;       // "ll": 64-bit argument
};

// Digits of a number, most significant first; 64-bit octal needs 22.
struct Digits {
  char text[24];
  int count = 0;
};

const char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Unsigned value in `base`: recurses on value / base and emits value mod
// base on the way back, so the most significant digit comes first.
void fmt_ull(Digits* out, uint64_t value, unsigned base, const char* digits) {
  if (value >= base) fmt_ull(out, value / base, base, digits);
  out->text[out->count++] = digits[value % base];
}

int64_t ReadDecimal(const char** format) {
  int64_t value = 0;
  while (**format >= '0' && **format <= '9') {
    value = value * 10 + (**format - '0');
    if (value > kMaxField) value = kMaxField;
    ++*format;
  }
  return value;
}

void PadTo(Output* out, const Spec& spec, int64_t used, bool before) {
  if (spec.width > used && spec.left != before) out->Fill(' ', spec.width - used);
}

// Sign or prefix, precision zeros, digits, and the fill of the width.
void EmitNumber(Output* out, const Spec& spec, const char* prefix, const Digits& digits,
                bool value_is_zero, bool octal_alternate) {
  int digit_count = digits.count;
  if (spec.precision == 0 && value_is_zero) digit_count = 0;
  int64_t zeros = spec.precision > digit_count ? spec.precision - digit_count : 0;
  if (octal_alternate && zeros == 0 && (digit_count == 0 || digits.text[0] != '0')) zeros = 1;
  int64_t prefix_length = static_cast<int64_t>(strlen(prefix));
  int64_t used = prefix_length + zeros + digit_count;
  bool pad_zeros = spec.zero_pad && !spec.left && spec.precision < 0;
  if (pad_zeros && spec.width > used) {
    zeros += spec.width - used;
    used = spec.width;
  }
  PadTo(out, spec, used, true);
  out->Run(prefix, prefix_length);
  out->Fill('0', zeros);
  out->Run(digits.text, digit_count);
  PadTo(out, spec, used, false);
}

void EmitText(Output* out, const Spec& spec, const char* text, int64_t length) {
  PadTo(out, spec, length, true);
  out->Run(text, length);
  PadTo(out, spec, length, false);
}

int64_t TextLength(const char* text, int64_t precision) {
  if (text == nullptr) return 0;
  if (precision < 0) return static_cast<int64_t>(strlen(text));
  return static_cast<int64_t>(strnlen(text, static_cast<size_t>(precision)));
}

// Formats one conversion starting after its "%"; returns the position after
// it, or null at the end of the format.
const char* Convert(Output* out, const char* format, va_list* args) {
  Spec spec;
  for (;; ++format) {
    char c = *format;
    if (c == '-') spec.left = true;
    else if (c == '0') spec.zero_pad = true;
    else if (c == '+') spec.plus = true;
    else if (c == ' ') spec.blank = true;
    else if (c == '#') spec.alternate = true;
    else if (c != '\'') break;
  }
  if (*format == '*') {
    ++format;
    int64_t width = va_arg(*args, int);
    if (width < 0) {
      spec.left = true;
      width = -width;
    }
    spec.width = width;
  } else {
    spec.width = ReadDecimal(&format);
  }
  if (*format == '.') {
    ++format;
    if (*format == '*') {
      ++format;
      int precision = va_arg(*args, int);
      spec.precision = precision < 0 ? -1 : precision;
    } else {
      spec.precision = ReadDecimal(&format);
    }
  }
  if (*format == 'h') {
    ++format;  // printed as a full int; a second "h" is a conversion character
  } else if (*format == 'l') {
    ++format;
    if (*format == 'l') {
      ++format;
      spec.wide = true;
    }
  }
  char conversion = *format;
  if (conversion == '\0') return nullptr;
  ++format;

  Digits digits;
  switch (conversion) {
    case 'd':
    case 'i':
    case 'D': {
      int64_t value = spec.wide ? va_arg(*args, long long) : va_arg(*args, int);
      uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
      fmt_ull(&digits, magnitude, 10, kLowerDigits);
      const char* sign = value < 0 ? "-" : spec.plus ? "+" : spec.blank ? " " : "";
      EmitNumber(out, spec, sign, digits, value == 0, false);
      break;
    }
    case 'u':
    case 'U':
    case 'x':
    case 'X':
    case 'o':
    case 'O': {
      uint64_t value = spec.wide ? va_arg(*args, unsigned long long) : va_arg(*args, unsigned);
      bool hex = conversion == 'x' || conversion == 'X';
      bool octal = conversion == 'o' || conversion == 'O';
      fmt_ull(&digits, value, hex ? 16 : octal ? 8 : 10, conversion == 'X' ? kUpperDigits : kLowerDigits);
      const char* prefix = "";
      if (hex && spec.alternate && value != 0) prefix = conversion == 'X' ? "0X" : "0x";
      EmitNumber(out, spec, prefix, digits, value == 0, octal && spec.alternate);
      break;
    }
    case 'p': {
      // fmt_num: "0x" and the pointer's value in lowercase hexadecimal.
      uintptr_t value = reinterpret_cast<uintptr_t>(va_arg(*args, void*));
      fmt_ull(&digits, value, 16, kLowerDigits);
      EmitNumber(out, spec, "0x", digits, false, false);
      break;
    }
    case 'c': {
      char c = static_cast<char>(va_arg(*args, int));
      EmitText(out, spec, &c, 1);
      break;
    }
    case 's': {
      const char* text = va_arg(*args, const char*);
      EmitText(out, spec, text, TextLength(text, spec.precision));
      break;
    }
    case '%':
      EmitText(out, spec, "%", 1);
      break;
    default:
      out->Run(&conversion, 1);
      break;
  }
  return format;
}

}  // namespace

extern "C" int fp_snprintf(char* buf, const char* format, ...) {
  Output out{buf, 0};
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    while (format != nullptr && *format != '\0') {
      const char* percent = strchr(format, '%');
      if (percent == nullptr) {
        out.Run(format, static_cast<int64_t>(strlen(format)));
        break;
      }
      out.Run(format, percent - format);
      format = Convert(&out, percent + 1, &args);
    }
    va_end(args);
  }
  if (buf != nullptr) buf[out.length < kStoredLimit ? out.length : kStoredLimit] = '\0';
  return out.length > INT_MAX ? INT_MAX : static_cast<int>(out.length);
}
