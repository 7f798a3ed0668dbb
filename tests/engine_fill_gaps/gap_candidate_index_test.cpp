// The candidate index against the list walk it stands in for: random lists
// with many equal sizes and equal first clusters, some records no longer
// candidates, questions asked in any order of LCN and room, and every answer
// taken out before the next question, as the gap filling does.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gap_candidate_index.h"
#include "list_walk.h"

namespace {

struct ListShape {
  size_t records;
  ULONGLONG largestSize;  // sizes 1 .. largestSize: small ones tie often
};

TEST(GapCandidateIndexTest, AnswersAsTheListWalkWhateverOrderTheQuestionsCome) {
  std::mt19937_64 random(27);
  for (const ListShape shape : {ListShape{0, 1}, ListShape{1, 1}, ListShape{2, 3}, ListShape{3, 1},
                                ListShape{5, 4}, ListShape{64, 2}, ListShape{100, 6}, ListShape{129, 50},
                                ListShape{700, 3}, ListShape{1000, 5000}}) {
    SCOPED_TRACE(shape.records);
    std::vector<FileRecord> records(shape.records);
    std::vector<GapCandidate> nodes(shape.records);
    // The list's order: first clusters descending, some equal.
    ULONGLONG lcn = 6 * shape.records + 10;
    for (size_t i = 0; i < records.size(); ++i) {
      records[i] = FileRecord{};
      records[i].clusters = 1 + random() % shape.largestSize;
      records[i].firstLcn = lcn;
      lcn -= random() % 4 == 0 ? 0 : 1 + random() % 5;
      records[i].gapCandidate = random() % 10 == 0 ? 0 : 1;
      nodes[i] = GapCandidate{&records[i], i + 1 < records.size() ? &nodes[i + 1] : nullptr};
    }
    const GapCandidate* list = records.empty() ? nullptr : nodes.data();
    GapCandidateIndex index;
    ASSERT_TRUE(BuildGapCandidateIndex(list, &index));
    for (size_t question = 0; question < 3 * records.size() + 4; ++question) {
      const ULONGLONG above = random() % (6 * shape.records + 12);
      const ULONGLONG room = random() % (shape.largestSize + 2);
      FileRecord* expected = quarn_test::LargestFittingByWalk(above, room, list);
      FileRecord* found = TakeLargestFitting(&index, above, room);
      ASSERT_EQ(found, expected) << "question " << question << ": above " << above << ", room " << room;
      if (found == nullptr) continue;
      found->gapCandidate = 0;
    }
    // Whatever is left is found once everything is asked for.
    for (;;) {
      FileRecord* expected = quarn_test::LargestFittingByWalk(0, ~ULONGLONG{0}, list);
      ASSERT_EQ(TakeLargestFitting(&index, 0, ~ULONGLONG{0}), expected);
      if (expected == nullptr) break;
      expected->gapCandidate = 0;
    }
    for (const FileRecord& record : records) EXPECT_EQ(record.gapCandidate, 0);
    FreeGapCandidateIndex(&index);
  }
}

}  // namespace
