// The frame-to-features seam: a frame of the simulated chip, read through the
// driver, reaches ComputeFtr of the algorithm library, whose memory comes
// from the application's own hooks. Until preprocessing exists, the test
// brings the 12-bit frame to 8 bits itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "alg_api.h"
#include "features/ftr_record.h"
#include "sensor/frame_capture.h"
#include "sensor_fixture.h"
#include "sim/finger/impression.h"
#include "sim/finger/master_print.h"

namespace {

class FrameFeaturesTest : public SensorTest {
 protected:
  void SetUp() override {
    SensorTest::SetUp();
    identify();
    ASSERT_EQ(configAGC(0xC4), 0);
  }

  // The keypoint count of ComputeFtr on one frame read from the chip, with
  // each 12-bit sample's low 4 bits dropped.
  int32_t keypoints_of_next_frame() {
    std::vector<uint16_t> frame(SENSOR_PIXELS, 0);
    EXPECT_EQ(readOneFrame(frame.data()), 0);
    std::vector<uint8_t> pixels(SENSOR_PIXELS);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(frame[i] >> 4);
    FpImage image{pixels.data(), SENSOR_LINE_PIXELS, SENSOR_LINES, 8, 1, 1, 1};
    FtrHandle* handle = CreateFtr();
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return -1;
    EXPECT_EQ(ComputeFtr(&image, handle), ALG_OK);
    const int32_t keypoints = (*handle->ftr)->nKeypoints;
    EXPECT_EQ(DestroyFtr(&handle), ALG_OK);
    EXPECT_EQ(handle, nullptr);
    return keypoints;
  }
};

TEST_F(FrameFeaturesTest, AFingerOnTheChipGivesKeypointsThroughTheDriver) {
  scene_.place(sim::finger::renderImpression(sim::finger::MasterPrint::generate(7), sim::finger::Touch{}));
  EXPECT_GT(keypoints_of_next_frame(), 100);
}

}  // namespace
