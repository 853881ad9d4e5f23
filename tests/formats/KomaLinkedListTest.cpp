/*
 * Checks a doubly linked list whose links are stored in the records themselves, along with its
 * iterator. Since a record carries its own links, pushing it onto a second list rewrites them, and
 * the last two tests cover what that means for a walk in progress and for the new list's end.
 */
#include <gtest/gtest.h>

#include <vector>

#include "formats/KomaLinkedList.h"
#include "formats/KomaLinkedListIterator.h"

namespace paxu {
namespace {

KomaDataPtr record(double x) { return KomaData::create({x, 0, 10, 10}); }

std::vector<KomaDataPtr> walk(const KomaLinkedList& list) {
  std::vector<KomaDataPtr> seen;
  for (auto it = list.iterator(); it->hasNext();) seen.push_back(it->next());
  return seen;
}

TEST(KomaLinkedListTest, PushChainsRecordsBothWays) {
  KomaLinkedList list;
  auto a = record(1), b = record(2), c = record(3);
  list.push(a);
  EXPECT_EQ(list.first, a);
  EXPECT_EQ(list.last, a);
  EXPECT_EQ(walk(list), std::vector<KomaDataPtr>{a});

  list.push(b);
  list.push(c);
  EXPECT_EQ(walk(list), (std::vector<KomaDataPtr>{a, b, c}));
  EXPECT_EQ(list.last, c);
  // The backward link is a weak pointer, so neighbours do not keep each other alive in a cycle.
  EXPECT_EQ(c->prev.lock(), b);
  EXPECT_EQ(b->prev.lock(), a);
  EXPECT_EQ(list.size(), 3u);
}

TEST(KomaLinkedListTest, ShiftTakesFromTheFrontUntilEmpty) {
  KomaLinkedList list;
  EXPECT_EQ(list.shift(), nullptr);

  auto a = record(1), b = record(2);
  list.push(a);
  list.push(b);
  EXPECT_EQ(list.shift(), a);
  EXPECT_EQ(list.first, b);
  // The local a still holds the removed record, so an expired link means that shift reset it.
  EXPECT_TRUE(b->prev.expired());
  EXPECT_EQ(list.shift(), b);
  EXPECT_EQ(list.first, nullptr);
  // The end has to be cleared too, or a later push would chain onto a removed record.
  EXPECT_EQ(list.last, nullptr);
  EXPECT_EQ(list.shift(), nullptr);
}

TEST(KomaLinkedListTest, IteratorEndsWithNullAndStaysEnded) {
  KomaLinkedList list;
  list.push(record(1));
  auto it = list.iterator();
  ASSERT_TRUE(it->hasNext());
  EXPECT_NE(it->next(), nullptr);
  EXPECT_FALSE(it->hasNext());
  EXPECT_EQ(it->next(), nullptr);
  EXPECT_FALSE(it->hasNext());

  EXPECT_FALSE(KomaLinkedList().iterator()->hasNext());
}

// The partial-view pass moves records into a new list while it walks the old one.
TEST(KomaLinkedListTest, WalkSurvivesMovingEachRecordToAnotherList) {
  KomaLinkedList source;
  std::vector<KomaDataPtr> all = {record(1), record(2), record(3), record(4)};
  for (auto& r : all) source.push(r);

  KomaLinkedList target;
  // Starting with a record already in the target makes every push link to a predecessor.
  target.push(record(0));
  std::vector<KomaDataPtr> visited;
  for (auto it = source.iterator(); it->hasNext();) {
    KomaDataPtr r = it->next();
    visited.push_back(r);
    // The push ends the record's forward link, so the iterator must already have stepped past r,
    // or the walk would stop after one record.
    target.push(r);
  }
  EXPECT_EQ(visited, all);
  auto moved = walk(target);
  ASSERT_EQ(moved.size(), 5u);
  // Skips the record the target started with.
  EXPECT_EQ(std::vector<KomaDataPtr>(moved.begin() + 1, moved.end()), all);
}

// A record that ended a list elsewhere keeps no stale link to what followed it there.
TEST(KomaLinkedListTest, PushedRecordEndsTheList) {
  KomaLinkedList source;
  auto a = record(1), b = record(2);
  source.push(a);
  source.push(b);

  KomaLinkedList target;
  target.push(a);
  EXPECT_EQ(walk(target), std::vector<KomaDataPtr>{a});
}

}  // namespace
}  // namespace paxu
