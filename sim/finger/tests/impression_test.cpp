/*
 * Renders touches of generated fingers and checks the images against the master prints they came
 * from. Some cases carry sensor pixels over to the master and compare ridge with ridge; others
 * start from plainTouch, change one property and watch the share of bright pixels, the contact
 * mask or the skin map respond. The last ones draw touches over many seeds and hold them against
 * the options.
 */
#include "sim/finger/impression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "print_analysis.h"
#include "sim/finger/dataset.h"

namespace sim::finger {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The print is generated on first use and then shared by the tests, which can do no more than read
// it through the const reference.
const MasterPrint& master() {
  static const MasterPrint print = [] {
    MasterOptions options;
    options.pattern = PatternClass::kRightLoop;
    return MasterPrint::generate(11, options);
  }();
  return print;
}

// A full, normal touch at the print's centre, to vary one property at a time.
Touch plainTouch() {
  Touch touch;
  touch.center = {160, 230};
  touch.rotation = 0.4;
  touch.seed = 99;
  return touch;
}

// Share of pixels above 200 among those in contact. Pixels outside the contact are left out, as
// they would count as bright without being valleys; with no contact at all the result is 0.
double brightShare(const Image8& image, const Impression& impression) {
  int bright = 0, touching = 0;
  for (int i = 0; i < kSensorPixels; ++i) {
    if (!impression.contactMask[i]) continue;
    ++touching;
    bright += image.pixels[i] > 200;
  }
  return touching ? double(bright) / touching : 0;
}

// Agreement of an impression with its master through `map`: the share of
// ridge pixels (dark, `ridges` true) or valley pixels (bright) whose master
// position is not in the middle of the opposite kind (ridge signal beyond
// ∓0.3: pressure and moisture move the ridge flanks, not the centres); 1
// when there are none.
double agreement(const MasterPrint& print, const Impression& impression, const Image8& image, bool ridges,
                 const std::function<Point(Point)>& map) {
  int agree = 0, total = 0;
  for (int y = 0; y < kSensorHeight; ++y) {
    for (int x = 0; x < kSensorWidth; ++x) {
      const int i = y * kSensorWidth + x;
      // Pixels with contact below 0.1 are left out even inside the mask, so a bright pixel there
      // is not taken for a valley.
      if (!impression.contactMask[i] || impression.contact[i] < 0.1f) continue;
      // Ridge pixels are those below 110 and valley pixels those above 225; the greys between
      // belong to neither and are not counted in total.
      if (ridges ? image.pixels[i] >= 110 : image.pixels[i] <= 225) continue;
      const float r = print.ridgeAt(map(Point{double(x), double(y)}));
      ++total;
      // A dark pixel whose master signal is -0.1 still agrees, one at -0.5 does not; for bright
      // pixels the signs are reversed.
      agree += ridges ? r > -0.3f : r < 0.3f;
    }
  }
  return total ? double(agree) / total : 1.0;
}

// The ground truth holds: ridge pixels of an impression land on ridges of
// the master through the sensor→master transform, valley pixels in valleys,
// for every kind of touch except wet skin, whose filled valleys are dark
// by design; the exact skin map agrees even better.
TEST(Impression, GroundTruthTransformMapsRidgesOntoMasterRidges) {
  DatasetOptions options;
  options.seed = 5;
  options.fingers = 3;
  options.impressionsPerFinger = 12;
  options.impression.maxRotationDegrees = 60;
  Dataset dataset(options);
  for (int f = 0; f < options.fingers; ++f) {
    for (int m = 0; m < options.impressionsPerFinger; ++m) {
      const Impression impression = dataset.impression(f, m);
      const Image8 image = enhancedImage(impression);
      const MasterPrint& print = dataset.master(f);
      auto truth = [&](Point p) { return impression.sensorToMaster.apply(p); };
      auto skin = [&](Point p) { return impression.skinPoint(p); };
      SCOPED_TRACE(::testing::Message() << "finger " << f << " impression " << m);
      // drawTouch gives normal skin a moisture between -0.2 and 0.2 and wet skin at least 0.4, so
      // 0.3 separates the two cleanly.
      if (impression.touch.moisture > 0.3) continue;
      EXPECT_GE(agreement(print, impression, image, true, truth), 0.9);
      EXPECT_GE(agreement(print, impression, image, false, truth), 0.85);
      // skinPoint includes the elastic shift that the rigid transform leaves out, which is why
      // this bound is tighter than the one for truth.
      EXPECT_GE(agreement(print, impression, image, true, skin), 0.95);
    }
  }
}

TEST(Impression, AWrongTransformFailsTheRidgeCheck) {
  const Impression impression = renderImpression(master(), plainTouch());
  const Image8 image = enhancedImage(impression);
  const double period = master().periodAt(plainTouch().center);
  const double across = master().orientationAt(plainTouch().center) + kPi / 2;
  // The shift is added after the true transform, in master coordinates. Orientation plus a quarter
  // turn points across the ridges, and half a period that way leads from a ridge to a valley. The
  // low agreement demanded below shows that the check can tell a wrong alignment from a right one.
  const Affine shifted = impression.sensorToMaster.then(
      {1, 0, 0.5 * period * std::cos(across), 0, 1, 0.5 * period * std::sin(across)});
  auto truth = [&](Point p) { return impression.sensorToMaster.apply(p); };
  auto wrong = [&](Point p) { return shifted.apply(p); };
  EXPECT_GE(agreement(master(), impression, image, true, truth), 0.9);
  EXPECT_LE(agreement(master(), impression, image, true, wrong), 0.3);
}

TEST(Impression, EnhancedImageStraddlesTheBinarisationThreshold) {
  const Impression impression = renderImpression(master(), plainTouch());
  const Image8 image = enhancedImage(impression);
  const double bright = brightShare(image, impression);
  // Valleys should be bright and ridges dark in similar amounts; a picture nearly all on one side
  // of 200 fails.
  EXPECT_GT(bright, 0.3);
  EXPECT_LT(bright, 0.7);
  int darkRidges = 0, ridges = 0;
  for (int i = 0; i < kSensorPixels; ++i) {
    if (impression.contact[i] > 0.95f) {
      ++ridges;
      darkRidges += image.pixels[i] < 120;
    }
  }
  // The share below means little over a handful of pixels, so the test stops unless more than 300
  // have nearly full contact.
  ASSERT_GT(ridges, 300);
  EXPECT_GT(darkRidges, ridges * 0.95);
}

TEST(Impression, HarderPressureWidensTheRidges) {
  // Starting from 1, the first pressure must already give a bright share under 0.97, and each
  // later one must lower it by more than 0.03. Mere noise around a constant level would fail.
  double previous = 1;
  for (double pressure : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    Touch touch = plainTouch();
    touch.pressure = pressure;
    const Impression impression = renderImpression(master(), touch);
    const double bright = brightShare(enhancedImage(impression), impression);
    EXPECT_LT(bright, previous - 0.03) << pressure;
    previous = bright;
  }
}

TEST(Impression, DrySkinBreaksRidgesAndWetSkinMergesThem) {
  auto ridgeBreaks = [](double moisture) {
    Touch touch = plainTouch();
    touch.moisture = moisture;
    const Impression impression = renderImpression(master(), touch);
    const Image8 image = enhancedImage(impression);
    std::vector<std::uint8_t> ridges(kSensorPixels);
    // The limit of 200 matches brightShare, so the minutiae are found in the same split into
    // bright and dark that the share describes.
    for (int i = 0; i < kSensorPixels; ++i) ridges[i] = image.pixels[i] <= 200;
    struct Result {
      double bright;
      std::size_t minutiae;
    };
    return Result{brightShare(image, impression), analysis::findMinutiae(ridges, kSensorWidth, kSensorHeight).size()};
  };
  const auto normal = ridgeBreaks(0);
  const auto dry = ridgeBreaks(-1);
  const auto wet = ridgeBreaks(1);
  EXPECT_GT(dry.bright, normal.bright + 0.05);
  // A break in a ridge leaves two new endings, so dry skin must raise the count of minutiae and
  // not just the brightness.
  EXPECT_GT(dry.minutiae, normal.minutiae + 10);
  EXPECT_LT(wet.bright, normal.bright - 0.05);
}

TEST(Impression, PartialContactCoversTheRequestedShareOnTheFarSideOfTheEdge) {
  for (double direction : {0.0, 1.0, 2.5, 4.0, 5.5}) {
    Touch touch = plainTouch();
    touch.coverage = 0.6;
    touch.edgeDirection = direction;
    const Impression impression = renderImpression(master(), touch);
    // The tolerance of 0.02 amounts to 128 of the 6400 pixels.
    EXPECT_NEAR(impression.coverage(), 0.6, 0.02) << direction;
    // Contact lies away from the edge direction, not towards it.
    const int towards = static_cast<int>(kSensorCenter.x + 35 * std::cos(direction)) +
                        kSensorWidth * static_cast<int>(kSensorCenter.y + 35 * std::sin(direction));
    const int away = static_cast<int>(kSensorCenter.x - 35 * std::cos(direction)) +
                     kSensorWidth * static_cast<int>(kSensorCenter.y - 35 * std::sin(direction));
    EXPECT_EQ(impression.contactMask[towards], 0) << direction;
    EXPECT_EQ(impression.contactMask[away], 1) << direction;
    const Image8 image = enhancedImage(impression);
    EXPECT_EQ(image.pixels[towards], 255) << direction;
  }
}

TEST(Impression, OffTheFingertipThereIsNoContact) {
  Touch touch = plainTouch();
  // Much of the sensor hangs over the side of the print, so coverage must fall below a half
  // without vanishing.
  touch.center = {10, 200};  // sensor centre 10 px from the left edge of the print
  const Impression impression = renderImpression(master(), touch);
  EXPECT_GT(impression.coverage(), 0.05);
  EXPECT_LT(impression.coverage(), 0.5);
  for (int i = 0; i < kSensorPixels; ++i) {
    const Point m = impression.skinPoint({double(i % kSensorWidth), double(i / kSensorWidth)});
    // The check runs one way: skin positions off the finger must show no contact, while those on
    // it may or may not.
    if (!master().onFinger(m)) {
      EXPECT_EQ(impression.contactMask[i], 0);
    }
  }
}

TEST(Impression, DistortionIsMildAndVanishesAtTheCentre) {
  Touch touch = plainTouch();
  touch.distortion = 2;
  const Impression impression = renderImpression(master(), touch);
  double largest = 0;
  for (int y = 0; y < kSensorHeight; ++y) {
    for (int x = 0; x < kSensorWidth; ++x) {
      const Point exact = impression.skinPoint({double(x), double(y)});
      const Point rigid = impression.sensorToMaster.apply({double(x), double(y)});
      // Measures how far the elastic map departs from the rigid one at each pixel.
      largest = std::max(largest, std::hypot(exact.x - rigid.x, exact.y - rigid.y));
    }
  }
  // The upper bound is touch.distortion with a margin for rounding; the lower one makes sure that
  // a displacement is applied at all.
  EXPECT_LE(largest, 2.0 + 1e-9);
  EXPECT_GT(largest, 0.5);
  const Point centre = impression.skinPoint(kSensorCenter);
  // The displacement's weight is zero at the sensor centre, so the skin map must meet touch.center
  // there.
  EXPECT_NEAR(centre.x, touch.center.x, 1e-9);
  EXPECT_NEAR(centre.y, touch.center.y, 1e-9);
}

// Axis-aligned ridges put their energy on the zero-frequency row and column
// of the spectrum, which the finger-detection measures leave out. Over many
// impressions the ridges of the sensor's 32 × 32 quadrants must be oblique:
// no more of them near an axis than a uniform spread of directions gives.
TEST(Impression, RidgesAreObliqueNotAxisAligned) {
  DatasetOptions options;
  options.seed = 9;
  options.fingers = 4;
  options.impressionsPerFinger = 10;
  Dataset dataset(options);
  int quadrants = 0, nearAxis = 0;
  for (int f = 0; f < options.fingers; ++f) {
    for (int m = 0; m < options.impressionsPerFinger; ++m) {
      const Image8 image = dataset.enhanced(f, m);
      // Windows of 32 pixels starting at 8 and 40 cover 8 to 71 on each axis and leave out a
      // border 8 pixels wide.
      for (int top : {8, 40}) {
        for (int left : {8, 40}) {
          const auto wave = analysis::dominantWave(
              [&](int x, int y) { return double(image.at(x, y)); }, left, top, 32);
          ++quadrants;
          // Directions are compared with both axes and the nearer one counts.
          const double toAxis = std::min(analysis::orientationGap(wave.orientation, 0),
                                         analysis::orientationGap(wave.orientation, kPi / 2));
          nearAxis += toAxis < 3 * kPi / 180;
        }
      }
    }
  }
  // Uniformly spread orientations put 2 × 6° of 90° (13 %) within 3° of an axis.
  EXPECT_LT(nearAxis, quadrants * 0.2);
}

TEST(Impression, PlacementRadiusKeepsTouchesNearTheMiddle) {
  ImpressionOptions options;
  options.placementRadius = 30;
  double farthest = 0;
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    const Touch t = drawTouch(master(), seed, options);
    farthest = std::max(farthest, std::hypot(t.center.x - kMasterWidth / 2.0, t.center.y - kMasterHeight / 2.0));
  }
  EXPECT_LE(farthest, 30);
  // The lower bound shows that touches spread over the disc and do not cluster at the middle.
  EXPECT_GT(farthest, 20);
}

TEST(Impression, DrawnTouchesStayWithinTheOptions) {
  ImpressionOptions options;
  int partial = 0, dry = 0, wet = 0;
  for (std::uint64_t seed = 0; seed < 400; ++seed) {
    const Touch t = drawTouch(master(), seed, options);
    // 24 repeats kCenterInset from drawTouch, so the two must change together.
    EXPECT_GE(master().insideDistance(t.center), 24);
    EXPECT_LE(std::fabs(t.rotation), options.maxRotationDegrees * kPi / 180);
    EXPECT_LE(t.distortion, options.maxDistortion);
    EXPECT_GE(t.pressure, options.minPressure);
    EXPECT_LE(t.pressure, options.maxPressure);
    EXPECT_GE(t.contrast, options.minContrast);
    EXPECT_LE(t.noise, options.maxNoise);
    partial += t.coverage < 1;
    // Normal skin stays within ±0.2 and dry or wet skin starts at ±0.4, so limits of ±0.3 count
    // each kind without overlap.
    dry += t.moisture < -0.3;
    wet += t.moisture > 0.3;
    // A drawn partial coverage has 0.95 as one end of its range, so a value below 1 marks a
    // partial touch.
    if (t.coverage < 1) {
      EXPECT_GE(t.coverage, options.minCoverage);
    }
  }
  // Over 400 independent draws a share has a standard deviation of at most 0.025, so these
  // tolerances are more than twice that. The seeds are fixed, so the counts repeat from run to
  // run.
  EXPECT_NEAR(partial / 400.0, options.partialShare, 0.07);
  EXPECT_NEAR(dry / 400.0, options.dryShare, 0.06);
  EXPECT_NEAR(wet / 400.0, options.wetShare, 0.06);
}

}  // namespace
}  // namespace sim::finger
