// Deliberately uses floating point, so the no-floating-point check can prove
// that it detects it.
#include <cmath>
#include <cstdint>

int32_t floatProbe(int32_t value) { return static_cast<int32_t>(std::sqrt(static_cast<double>(value)) * 1.5); }
