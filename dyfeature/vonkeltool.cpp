// vonkeltool: prints the first 56 one-bit and the first 9 eight-bit dynamic
// features to the Android log and standard output. Failures are printed as
// their negative result; the tool always exits 0.
#include <dyfeature/dyfeature_reader.h>

#include <android/log.h>

#include <cstdio>

namespace {

// The device node is fixed; nothing in the environment may redirect it.
int getDyFeature(int type, unsigned feature) {
  return ::getDyFeature(kDyFeatureDevicePath, type, feature);
}

void PrintFeatures(int type, int bits, unsigned count) {
  for (unsigned i = 1; i <= count; ++i) {
    const int value = getDyFeature(type, i);
    __android_log_print(ANDROID_LOG_ERROR, "vonkeltool", "get dyfeature %dbit value i:%d, value:%d\n",
                        bits, static_cast<int>(i), value);
    std::printf("get dyfeature %dbit value i:%d, value:%d\n", bits, static_cast<int>(i), value);
  }
}

}  // namespace

int main() {
  PrintFeatures(kDyfTypeOneBit, 1, 56);
  PrintFeatures(kDyfTypeEightBit, 8, 9);
  return 0;
}
