// The --quality scale: pngquant's curve from quality to its largest error,
// its inverse, and the calibration table over the kind of picture.

#include <gtest/gtest.h>

#include <cmath>

#include "tool/quality_search.h"

namespace {

// The limits pngquant 2.17 prints with --verbose when a picture misses MIN
// ("exceeded limit of 4.482 (85)"): the curve must be its.
TEST(QualityScale, ErrorAtQualityIsPngquantsLimit) {
  struct Case {
    int quality;
    double pngquant_limit;
  };
  const Case kCases[] = {{85, 4.482}, {90, 2.938}, {95, 1.454}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.quality);
    EXPECT_NEAR(tool::ErrorAtQuality(c.quality), c.pngquant_limit, 0.0005);
  }
}

// QualityOfError undoes ErrorAtQuality, and holds its ends: no error is
// 100, an error beyond the curve's start is 0.
TEST(QualityScale, QualityOfErrorInvertsTheCurve) {
  const double kQualities[] = {0.5, 1, 10, 35.5, 50, 65, 80, 90, 99, 99.9};
  for (double q : kQualities) {
    SCOPED_TRACE(q);
    EXPECT_NEAR(tool::QualityOfError(tool::ErrorAtQuality(q)), q, 1e-6);
    EXPECT_LT(tool::ErrorAtQuality(q + 0.5), tool::ErrorAtQuality(q));
  }
  EXPECT_EQ(tool::QualityOfError(0), 100);
  EXPECT_EQ(tool::QualityOfError(1e12), 0);
}

// The factors follow the PSNR continuously (no jump where rows meet, so
// two near pictures get near qualities), stay within their end rows, and
// the colour count's k is never below the result's (pngquant's results land
// above MAX).
TEST(QualityScale, ScaleIsContinuousAndOrdered) {
  for (double psnr = 30; psnr <= 70; psnr += 0.25) {
    SCOPED_TRACE(psnr);
    const tool::QualityScale here = tool::ScaleForPicture(psnr);
    const tool::QualityScale next = tool::ScaleForPicture(psnr + 0.01);
    EXPECT_NEAR(std::log(next.result), std::log(here.result), 0.01);
    EXPECT_NEAR(std::log(next.search), std::log(here.search), 0.01);
    EXPECT_GE(here.search, here.result);
    EXPECT_GT(here.result, 0);
  }
  const tool::QualityScale exact = tool::ScaleForPicture(HUGE_VAL);
  EXPECT_EQ(exact.result, tool::ScaleForPicture(1000).result);
}

}  // namespace
