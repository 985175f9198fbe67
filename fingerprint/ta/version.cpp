// Version text: sensor model, source revision, build date and time.
#include "version.h"

#include <string.h>

#include "fp_snprintf.h"

namespace {

// Builds the version text in two steps: fp_build_date_text reorders the compiler's date, and
// fp_version_text sets the result between model, revision and time.
const char kSensorModel[] = "KSM417T";
const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

}  // namespace

extern "C" int fp_build_date_text(const char* compiler_date, char* out) {
  char month[4] = {compiler_date[0], compiler_date[1], compiler_date[2], '\0'};
  const char* found = strstr(kMonths, month);
  // "Feb" is found at offset 3, so 3 / 3 + 1 = 2.
  int month_number = found != nullptr ? static_cast<int>(found - kMonths) / 3 + 1 : 0;
  return fp_snprintf(out, "%.*s-%02d-%.*s", 4, compiler_date + 7, month_number, 2,
                     compiler_date + 4);
}

extern "C" int fp_version_text(char* out, uint32_t revision, const char* compiler_date,
                               const char* compiler_time) {
  // fp_snprintf takes no size and may fill FP_PATH_BYTES, so the buffer must be that large.
  char date[FP_PATH_BYTES];
  fp_build_date_text(compiler_date, date);
  // In fp_snprintf %lx takes 32 bits, which matches `revision`.
  return fp_snprintf(out, "sensor:%s_commit:%lx_date:%s_time:%s", kSensorModel, revision, date,
                     compiler_time);
}
