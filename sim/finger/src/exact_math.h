// Elementary functions computed from basic IEEE arithmetic only.
//
// The C library's sin, cos, atan2 and exp may differ in their last bit
// between platforms, and a print grown by repeated non-linear filtering
// amplifies such differences into different ridges. These versions use
// only +, −, ×, ÷ and sqrt (all correctly rounded) in a fixed order, so
// their results are the same everywhere the module is compiled without
// floating-point contraction. Accuracy is about 1e-14.
#ifndef SIM_FINGER_SRC_EXACT_MATH_H_
#define SIM_FINGER_SRC_EXACT_MATH_H_

namespace sim::finger {

inline constexpr double kPi = 3.14159265358979323846;

double exactSin(double x);
double exactCos(double x);
double exactAtan2(double y, double x);
double exactExp(double x);

}  // namespace sim::finger

#endif  // SIM_FINGER_SRC_EXACT_MATH_H_
