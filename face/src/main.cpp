// vendor.tovr.hardware.face@1.0-service, started by init.
#include <face/FaceServiceMain.h>

int main() { return vendor::tovr::hardware::face::V1_0::implementation::FaceServiceMain(); }
