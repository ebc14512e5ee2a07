// The debounce of the time decoder: raw carrier presence to drops with a start and a length.
#include <gtest/gtest.h>

#include <vector>

#include "digimode/Dcf77Debounce.h"

namespace {

constexpr int64_t kK20 = 882;  // 20 ms at 44,100 Hz
constexpr int64_t kEdgeDelay = 50;

struct Run {
  bool present;
  int64_t samples;
};

// Feeds the runs from position 1 and returns every edge and the positions of the raw drops.
std::vector<Dcf77Edge> Feed(CDcf77Debounce& d, const std::vector<Run>& runs,
                            std::vector<int64_t>* rawDrops = nullptr)
{
  std::vector<Dcf77Edge> edges;
  int64_t pos = 1;
  for (const Run& r : runs)
    for (int64_t i = 0; i < r.samples; ++i, ++pos) {
      bool raw;
      const Dcf77Edge e = d.Step(r.present, pos, kK20, kEdgeDelay, raw);
      if (raw && rawDrops) rawDrops->push_back(pos);
      if (e.kind != Dcf77Edge::None) edges.push_back(e);
    }
  return edges;
}

// A drop of L samples ends with a length of L - 1 (the change needs the raw state to hold for
// 2 x k20 samples at both edges); it begins where the raw carrier fell, less the edge delay,
// and the carrier-present time before it is counted the same way.
TEST(Dcf77Debounce, ADropHasItsRawStartAndLength)
{
  for (int64_t len : {2 * kK20 + 1, int64_t{4410}, int64_t{22050}}) {
    SCOPED_TRACE(len);
    CDcf77Debounce d;
    d.Reset();
    const auto edges = Feed(d, {{true, 30000}, {false, len}, {true, 30000}, {false, 5000}});
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].kind, Dcf77Edge::Back);  // the carrier there from the start
    EXPECT_EQ(edges[1].kind, Dcf77Edge::Dropped);
    EXPECT_EQ(edges[1].dropPos, 30001 - kEdgeDelay);
    EXPECT_EQ(edges[2].kind, Dcf77Edge::Back);
    EXPECT_EQ(edges[2].length, len - 1);
    EXPECT_EQ(edges[3].kind, Dcf77Edge::Dropped);
    EXPECT_EQ(edges[3].length, 30000 - 1);
    EXPECT_EQ(edges[3].dropPos, 30001 + len + 30000 - kEdgeDelay);
  }
}

// Noise that lifts the raw carrier for a moment within a drop neither ends it nor moves its
// start; a dip shorter than the debounce while the carrier is present is no drop (it flashes,
// but changes nothing after).
TEST(Dcf77Debounce, ShortBlipsMakeNoEdgeAndDoNotMoveTheStart)
{
  CDcf77Debounce d;
  d.Reset();
  std::vector<int64_t> raw;
  const auto edges = Feed(d,
                          {{true, 20000},
                           {false, 3000},
                           {true, 300},
                           {false, 3000},
                           {true, 20000},
                           {false, 500},
                           {true, 20000}},
                          &raw);
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[1].kind, Dcf77Edge::Dropped);
  EXPECT_EQ(edges[1].dropPos, 20001 - kEdgeDelay);
  EXPECT_EQ(edges[2].kind, Dcf77Edge::Back);
  EXPECT_EQ(edges[2].length, 6300 - 1);
  // Raw drops: the drop's start, and the short dip (not the blip within the drop).
  EXPECT_EQ(raw, (std::vector<int64_t>{20001, 20001 + 6300 + 20000}));
}

}  // namespace
