// Run-list decoding: virtual runs, relative and negative offsets, the real
// run at LCN 0, pieces that must continue their stream, and damaged lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "job_heap.h"
#include "ntfs_record.h"
#include "extent_list.h"
#include "run_list.h"
#include "stream_name.h"

namespace {

// One decoded extent as the tests compare it: its LCN, which is kVirtualLcn for a virtual run, and
// the VCN just past its end.
struct Run {
  ULONGLONG lcn;
  ULONGLONG nextVcn;
};

// What one DecodeRunList call leaves behind: its answer, the state's damage flag and fault reason,
// the run count, and the clusters and extents of the head stream node.
struct Decoded {
  INT32 answer;
  INT32 damaged;
  MftRecordFault fault;
  ULONGLONG clusters;
  ULONGLONG runCount;
  std::vector<Run> runs;
};

// Decodes list as one piece of the unnamed 0x80 stream, starting at lowestVcn with a data size of
// 0. It copies the results out, then frees the extents and the stream nodes, so no case leaks into
// the next.
Decoded Decode(const std::vector<BYTE>& list, ULONGLONG lowestVcn = 0) {
  RecordParseState state{};
  Decoded out{};
  out.answer = DecodeRunList(&state, nullptr, 0x80, list.data(), list.size(), lowestVcn, 0);
  out.damaged = state.damaged;
  out.fault = state.fault.reason;
  out.runCount = state.runCount;
  if (state.streams != nullptr) {
    out.clusters = state.streams->clusters;
    for (Extent* e = state.streams->extents; e != nullptr; e = e->next) {
      out.runs.push_back({e->lcn, e->nextVcn});
    }
    // FreeExtentList takes a FileRecord, so a zeroed one is borrowed to hand it the node's extent
    // chain.
    FileRecord holder{};
    holder.extents = state.streams->extents;
    FreeExtentList(&holder);
  }
  FreeStreamNodes(state.streams);
  return out;
}

// A short name so the virtual runs stand out in the expected runs of the table.
constexpr ULONGLONG V = kVirtualLcn;

struct Case {
  const char* what;
  std::vector<BYTE> list;
  INT32 answer;
  INT32 damaged;
  ULONGLONG clusters;
  std::vector<Run> runs;
};

// The expected values show the rules. In the virtual case, clusters is 20 while the last nextVcn
// is 25, so the virtual run's 5 clusters count as VCNs but not as clusters. In "no terminator",
// the run decoded before the damage stays, with its 2 clusters.
TEST(DecodeRunList, DecodesTheTable) {
  const std::vector<Case> cases = {
      {"one run", {0x21, 0x10, 0x64, 0x00, 0x00}, 1, 0, 16, {{100, 16}}},
      {"virtual run between real ones: the next offset is taken from the last real LCN",
       {0x21, 0x10, 0x64, 0x00, 0x01, 0x05, 0x11, 0x04, 0x0A, 0x00},
       1, 0, 20, {{100, 16}, {V, 21}, {110, 25}}},
      {"negative offset moves backwards", {0x11, 0x04, 0x64, 0x11, 0x02, 0xF6, 0x00}, 1, 0, 6,
       {{100, 4}, {90, 6}}},
      {"an offset of -1 is a real run one cluster back", {0x11, 0x04, 0x64, 0x11, 0x01, 0xFF, 0x00},
       1, 0, 5, {{100, 4}, {99, 5}}},
      {"an explicit zero offset first is the real run at LCN 0", {0x11, 0x01, 0x00, 0x00}, 1, 0, 1,
       {{0, 1}}},
      {"an explicit zero offset later is real at the same LCN",
       {0x11, 0x02, 0x10, 0x11, 0x03, 0x00, 0x00}, 1, 0, 5, {{16, 2}, {16, 5}}},
      {"a 16-bit negative offset", {0x21, 0x08, 0x00, 0x10, 0x21, 0x08, 0x00, 0xF0, 0x00}, 1, 0,
       16, {{0x1000, 8}, {0, 16}}},
      {"an 8-byte offset field", {0x81, 0x01, 100, 0, 0, 0, 0, 0, 0, 0, 0x00}, 1, 0, 1, {{100, 1}}},
      {"only the terminator", {0x00}, 1, 0, 0, {}},
      {"truncated offset field", {0x21, 0x10, 0x64}, 0, 1, 0, {}},
      {"header is the last byte", {0x11}, 0, 1, 0, {}},
      {"no terminator", {0x11, 0x02, 0x10}, 0, 1, 2, {{16, 2}}},
      {"offset field of 9 bytes", {0x91, 0x01, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x00}, 0, 1, 0, {}},
      {"length field of 9 bytes", {0x19, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00}, 0, 1, 0, {}},
      {"length field of size 0", {0x10, 0x05, 0x00}, 0, 1, 0, {}},
      {"zero length", {0x11, 0x00, 0x10, 0x00}, 0, 1, 0, {}},
      {"negative length", {0x11, 0x80, 0x10, 0x00}, 0, 1, 0, {}},
      {"LCN below 0", {0x11, 0x02, 0xF0, 0x00}, 0, 1, 0, {}},
      {"LCN far past any volume", {0x81, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0x00}, 0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded d = Decode(c.list);
    EXPECT_EQ(d.answer, c.answer);
    EXPECT_EQ(d.damaged, c.damaged);
    // The fault reason is kRunListDamaged exactly when the damage flag is set; otherwise it stays
    // kNone.
    EXPECT_EQ(d.fault, c.damaged == 1 ? MftRecordFault::kRunListDamaged : MftRecordFault::kNone);
    EXPECT_EQ(d.clusters, c.clusters);
    // ASSERT ends the case here, so the loop below never indexes past d.runs.
    ASSERT_EQ(d.runs.size(), c.runs.size());
    // runCount counts virtual runs as well: the virtual case expects 3.
    EXPECT_EQ(d.runCount, c.runs.size());
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(d.runs[i].lcn, c.runs[i].lcn) << "run " << i;
      EXPECT_EQ(d.runs[i].nextVcn, c.runs[i].nextVcn) << "run " << i;
    }
  }
}

TEST(DecodeRunList, PiecesMustContinueTheirStream) {
  RecordParseState state{};
  const std::vector<BYTE> first = {0x11, 0x10, 0x20, 0x00};   // VCN 0-16 at 32
  const std::vector<BYTE> second = {0x11, 0x08, 0x40, 0x00};  // 8 clusters at 64
  const WCHAR* name = u"ads";
  // A stream's first piece must start at VCN 0: nothing is made for it.
  EXPECT_EQ(DecodeRunList(&state, name, 0x80, second.data(), second.size(), 16, 100), 0);
  EXPECT_EQ(state.streams, nullptr);
  EXPECT_EQ(state.loss.reason, MftRecordFault::kPieceOutOfOrder);
  // A piece at VCN 0 creates the named stream with a data size of 0.
  EXPECT_EQ(DecodeRunList(&state, name, 0x80, first.data(), first.size(), 0, 0), 1);
  // The same piece again is dropped, as is one that skips VCNs.
  EXPECT_EQ(DecodeRunList(&state, name, 0x80, first.data(), first.size(), 0, 0), 0);
  // The stream ends at VCN 16, so a piece claiming VCN 17 leaves a gap and is dropped.
  EXPECT_EQ(DecodeRunList(&state, name, 0x80, second.data(), second.size(), 17, 0), 0);
  // VCN 16 continues the stream, so the piece is accepted. Its size of 4096 replaces the 0 kept so
  // far.
  EXPECT_EQ(DecodeRunList(&state, name, 0x80, second.data(), second.size(), 16, 4096), 1);
  // The unnamed stream and another type are streams of their own.
  EXPECT_EQ(DecodeRunList(&state, nullptr, 0x80, first.data(), first.size(), 0, 0), 1);
  EXPECT_EQ(DecodeRunList(&state, name, 0xB0, first.data(), first.size(), 0, 0), 1);
  EXPECT_EQ(state.damaged, 0);
  EXPECT_EQ(state.fault.reason, MftRecordFault::kNone);

  std::vector<StreamNode*> nodes;
  for (StreamNode* n = state.streams; n != nullptr; n = n->next) nodes.push_back(n);
  // Three nodes: the named 0x80 stream, the unnamed 0x80 stream and the named 0xB0 stream. The
  // refused and dropped pieces made none.
  ASSERT_EQ(nodes.size(), 3u);  // the stream met last comes first
  EXPECT_EQ(nodes[0]->attributeType, 0xB0u);
  EXPECT_EQ(nodes[1]->streamName, nullptr);
  StreamNode* ads = nodes[2];
  EXPECT_EQ(std::u16string(ads->streamName), u"ads");
  // 16 + 8: only the two accepted pieces of this stream add clusters.
  EXPECT_EQ(ads->clusters, 24u);
  EXPECT_EQ(ads->dataSize, 4096u);  // the first non-zero size
  ASSERT_NE(ads->extents, nullptr);
  ASSERT_NE(ads->extents->next, nullptr);
  // 64, not 32 + 64: each call starts its offsets from LCN 0 rather than from the stream's last
  // LCN.
  EXPECT_EQ(ads->extents->next->lcn, 64u);  // each piece counts its offsets from LCN 0
  // 16 + 8: the run continues from the piece's lowestVcn.
  EXPECT_EQ(ads->extents->next->nextVcn, 24u);
  // One run for each of the four accepted pieces; the dropped pieces counted none.
  EXPECT_EQ(state.runCount, 4u);
  for (StreamNode* n : nodes) {
    FileRecord holder{};
    holder.extents = n->extents;
    FreeExtentList(&holder);
  }
  FreeStreamNodes(state.streams);
}

}  // namespace
