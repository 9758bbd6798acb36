/*
 * Runs the sound card modules in a small graph, where Sound In must deliver zeros and Sound Out
 * must report no level while a source feeds it.
 */
#include <gtest/gtest.h>

#include "modules/io/ug_soundcard_io.h"
#include "tests/modules/filters/FilterShaperFixture.h"

namespace {

using tw::test::Capture;
using tw::test::Graph;
using tw::test::RunSamples;
using tw::test::SequenceSource;

TEST(SoundCardIo, ProjectsWithThemRunSoundInIsSilentAndSoundOutStopsPolyphony) {
  Graph g(512, 44100.0f);
  auto* osc = g.Add<SequenceSource>();
  auto* out = g.Add<ug_soundcard_out>();
  auto* in = g.Add<ug_soundcard_in>();
  auto* cap = g.Add<Capture>();
  // A non-zero input, so the zero level expected from Sound Out cannot come from silence at its
  // plugs.
  osc->hold = 0.7f;
  ug_base::ConnectPlugs(osc->GetPlug(0), out->GetPlug(0));
  ug_base::ConnectPlugs(osc->GetPlug(0), out->GetPlug(11));
  ug_base::ConnectPlugs(in->GetPlug(2), cap->GetPlug(0));
  g.Start();
  osc->Run();
  RunSamples(g, 2000);
  ASSERT_EQ(cap->got.size(), 2000u);
  for (float v : cap->got) ASSERT_EQ(v, 0.0f);
  EXPECT_NE(out->m_flags & UGF_NO_POLYPHONY, 0u);
  EXPECT_EQ(out->GetLevel(), 0.0f);
}

}  // namespace
