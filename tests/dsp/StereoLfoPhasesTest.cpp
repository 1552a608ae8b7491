/*
 * Tests that the right LFO phase sits half a cycle from the left only in stereo, and that
 * switching or resetting moves only the right phase.
 */
#include "dsp/StereoLfoPhases.h"

#include <gtest/gtest.h>

namespace tarn::dsp {
namespace {

TEST(StereoLfoPhases, SwitchingMovesOnlyTheRightPhaseRelativeToTheLeft) {
  StereoLfoPhases lfo;
  lfo.SetIncrement(1.0);
  lfo.Reset();
  // With increment 1, four advances take both phases to 4 radians.
  for (int i = 0; i < 4; ++i) lfo.Advance();
  EXPECT_DOUBLE_EQ(lfo.Left(), 4.0);
  EXPECT_DOUBLE_EQ(lfo.Right(), 4.0);

  // 4 + pi wraps past 2 pi to 0.8584 rad.
  lfo.SetStereo(true);
  EXPECT_DOUBLE_EQ(lfo.Left(), 4.0);
  EXPECT_NEAR(lfo.Right(), 0.858407346410207, 1e-12);
  lfo.SetStereo(true);  // no change: no jump
  EXPECT_NEAR(lfo.Right(), 0.858407346410207, 1e-12);

  lfo.Advance();
  EXPECT_NEAR(lfo.Left(), 5.0, 1e-12);
  EXPECT_NEAR(lfo.Right(), 1.858407346410207, 1e-12);

  lfo.SetStereo(false);
  EXPECT_DOUBLE_EQ(lfo.Right(), lfo.Left());
}

TEST(StereoLfoPhases, ResetStartsTheLeftAtZeroAndTheRightHalfACycleBehindInStereo) {
  StereoLfoPhases lfo;
  lfo.SetIncrement(0.25);
  lfo.SetStereo(true);
  // Advancing first shows that Reset discards the phase already reached.
  lfo.Advance();
  lfo.Reset();
  EXPECT_EQ(lfo.Left(), 0.0);
  EXPECT_NEAR(lfo.Right(), 3.141592653589793, 1e-15);
  lfo.SetStereo(false);
  lfo.Reset();
  EXPECT_EQ(lfo.Right(), 0.0);
}

}  // namespace
}  // namespace tarn::dsp
