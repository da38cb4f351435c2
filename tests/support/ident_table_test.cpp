#include "support/ident_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "parser/records.h"
#include "support/state.h"

namespace qel {
namespace {

class IdentTableTest : public ::testing::Test {
 protected:
  void SetUp() override { resetCompilerState(); }
  void TearDown() override { resetCompilerState(); }
};

TEST_F(IdentTableTest, HashValues) {
  struct Case {
    const char* name;
    int32_t bucket;
  } cases[] = {
      {"", 0},
      {"A", 65},
      {"AB", 196},                       // 65*2 + 66
      {"averyveryverylongname", 218},    // wraps, stays positive
      {"abcdefghijk", 745},              // h = -1896951529: |h rem 1024|, not h & 1023 (279)
      {"abcdefghijkl", 640},             // h = -1288581760
  };
  for (const Case& c : cases) EXPECT_EQ(hashName(c.name), c.bucket) << c.name;
  // Every byte counts unsigned.
  EXPECT_EQ(hashName("\xff"), 255);
}

TEST_F(IdentTableTest, GetHLNInternsNames) {
  std::string text = "Counter";
  HLN* a = getHLN(text);
  text[0] = 'X';  // the node keeps its own copy
  HLN* b = getHLN("Counter");
  EXPECT_EQ(a, b);
  EXPECT_STREQ(a->name, "Counter");
  EXPECT_NE(static_cast<const void*>(a->name), static_cast<const void*>(text.data()));
  HLN* lower = getHLN("counter");
  EXPECT_NE(lower, a);  // case matters
  EXPECT_EQ(a->ident1, nullptr);
  EXPECT_EQ(a->ident2, nullptr);
  EXPECT_EQ(identTable.identTextSize, 14);  // two names of 7; lookups add nothing
  EXPECT_EQ(findHLN("Counter", hashName("Counter")), a);
  EXPECT_EQ(findHLN("Count", hashName("Count")), nullptr);
}

TEST_F(IdentTableTest, NewNamesStandInFrontOfTheirBucket) {
  // Two names put into one bucket by hand.
  HLN* first = newHLN("one", 7);
  HLN* second = newHLN("two", 7);
  EXPECT_EQ(identTable.hashTable[7], second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(findHLN("one", 7), first);
  EXPECT_EQ(findHLN("on", 7), nullptr);  // whole length compared
  EXPECT_EQ(findHLN("onex", 7), nullptr);

  HLN keyword{"IF", nullptr, nullptr, nullptr};
  addKeyword(&keyword);
  EXPECT_EQ(identTable.hashTable[hashName("IF")], &keyword);
  EXPECT_EQ(getHLN("IF"), &keyword);
}

TEST_F(IdentTableTest, GetHLNFindsOnlyTheNodeInTheNamesOwnBucket) {
  ASSERT_NE(hashName("one"), 7);
  HLN* elsewhere = newHLN("one", 7);
  HLN* own = getHLN("one");
  EXPECT_NE(own, elsewhere);
  EXPECT_EQ(identTable.hashTable[static_cast<size_t>(hashName("one"))], own);
  EXPECT_EQ(findHLN("one", 7), elsewhere);
  EXPECT_EQ(findHLN("one", hashName("one")), own);
  // A node put by hand into the name's own bucket is the one getHLN finds.
  HLN* again = newHLN("one", hashName("one"));
  EXPECT_EQ(getHLN("one"), again);
  EXPECT_EQ(again->next, own);
  EXPECT_EQ(findHLN("one", 7), elsewhere);
}

TEST_F(IdentTableTest, NamesDifferingInTheirLastCharacterStayApart) {
  // Around the eight-byte steps of the comparison.
  for (size_t length : {1, 7, 8, 9, 15, 16, 17, 24, 25}) {
    std::string a(length, 'n'), b = a;
    b.back() = 'm';
    HLN* na = getHLN(a);
    HLN* nb = getHLN(b);
    EXPECT_NE(na, nb) << length;
    EXPECT_EQ(getHLN(a), na) << length;
    EXPECT_EQ(getHLN(b), nb) << length;
    EXPECT_EQ(findHLN(a, hashName(a)), na) << length;
    EXPECT_EQ(getHLN(std::string(a).append("n")), getHLN(std::string(a).append("n"))) << length;
    EXPECT_NE(getHLN(std::string(a).append("n")), na) << length;
  }
}

TEST_F(IdentTableTest, ManyNamesStayFoundAndKeepTheirBucketOrder) {
  // Far more names than buckets, many alike but for their last digits:
  // every one is found again as the same node, and every bucket still
  // lists its names newest first.
  auto nameOf = [](int i) { return std::string("p").append(std::to_string(i)); };
  std::vector<HLN*> nodes;
  for (int i = 0; i < 50000; ++i) nodes.push_back(getHLN(nameOf(i)));
  for (int i = 0; i < 50000; ++i) {
    std::string name = nameOf(i);
    ASSERT_EQ(getHLN(name), nodes[static_cast<size_t>(i)]) << name;
    ASSERT_EQ(findHLN(name, hashName(name)), nodes[static_cast<size_t>(i)]) << name;
  }
  EXPECT_EQ(findHLN("p50000", hashName("p50000")), nullptr);
  EXPECT_EQ(findHLN("p1", hashName("p1") ^ 1), nullptr);  // only in its own bucket
  std::vector<int> lastSeen(kHashBuckets, 1 << 30);
  for (int b = 0; b < kHashBuckets; ++b)
    for (HLN* n = identTable.hashTable[static_cast<size_t>(b)]; n; n = n->next) {
      int i = std::stoi(n->name + 1);
      EXPECT_LT(i, lastSeen[static_cast<size_t>(b)]);
      EXPECT_EQ(hashName(n->name), b);
      lastSeen[static_cast<size_t>(b)] = i;
    }
}

TEST_F(IdentTableTest, ANodeInFrontHidesAnOlderOneOfTheSameName) {
  HLN* old = getHLN("WHILE");
  HLN keyword{"WHILE", nullptr, nullptr, nullptr};
  addKeyword(&keyword);
  EXPECT_EQ(getHLN("WHILE"), &keyword);
  EXPECT_EQ(keyword.next, old);
  // Long names are compared whole, not by a clipped length.
  std::string longA((1 << 22) + 5, 'a'), longB = longA;
  longB.back() = 'b';
  HLN* a = getHLN(longA);
  EXPECT_NE(getHLN(longB), a);
  EXPECT_EQ(getHLN(longA), a);
  std::string longer = std::string(longA).append("a");
  EXPECT_EQ(findHLN(longer, hashName(longer)), nullptr);
}

TEST_F(IdentTableTest, FindMemberAndMethodSearchBackwardsByIdentity) {
  const char* a = getHLN("a")->name;
  const char* b = getHLN("b")->name;
  ObjectDef* obj = newRecord<ObjectDef>();
  EXPECT_EQ(obj->kind, kindObject);
  MemberDef* m0 = newRecord<MemberDef>();
  MemberDef* m2 = newRecord<MemberDef>();
  m0->name = a;
  m2->name = a;
  obj->memberCount = 4;
  obj->members = newTable<MemberDef*>(5);
  obj->members[0] = m0;
  obj->members[1] = nullptr;  // an empty entry is skipped
  obj->members[2] = m2;
  obj->members[3] = nullptr;
  EXPECT_EQ(findMember(obj, a), m2);  // the later of two equal names
  EXPECT_EQ(findMember(obj, b), nullptr);
  char sameChars[] = "a";
  EXPECT_EQ(findMember(obj, sameChars), nullptr);  // characters alone do not match
  EXPECT_EQ(findMember(obj, nullptr), nullptr);

  Procedure* p0 = newRecord<Procedure>();
  Procedure* p1 = newRecord<Procedure>();
  Procedure* unnamed = newRecord<Procedure>();
  p0->name = b;
  p1->name = b;
  obj->methodCount = 3;
  obj->methods = newTable<Procedure*>(4);
  obj->methods[0] = p0;
  obj->methods[1] = p1;
  obj->methods[2] = unnamed;
  MethodLookup found = findMethod(obj, b);
  EXPECT_EQ(found.method, p1);
  EXPECT_EQ(found.index, 1);
  MethodLookup none = findMethod(obj, a);
  EXPECT_EQ(none.method, nullptr);
  EXPECT_EQ(none.index, 0);
  EXPECT_EQ(findMethod(obj, nullptr).method, nullptr);  // nameless slots never match
}

TEST_F(IdentTableTest, StringTableReuse) {
  StringTable t;
  EXPECT_EQ(addToStringTable(t, "main", false), 0u);
  EXPECT_EQ(addToStringTable(t, "foo", true), 5u);
  EXPECT_EQ(addToStringTable(t, "main", true), 0u);  // found again
  EXPECT_EQ(addToStringTable(t, "fo", true), 9u);    // a prefix is another name
  EXPECT_EQ(addToStringTable(t, "foo", false), 12u); // without reuse stored again
  EXPECT_EQ(addToStringTable(t, "foo", true), 5u);   // the first offset
  EXPECT_EQ(t.count, 4u);
  EXPECT_EQ(t.used, 16u);
  ASSERT_GE(t.buffer.size(), t.used);
  EXPECT_EQ(std::memcmp(t.buffer.data(), "main\0foo\0fo\0foo\0", 16), 0);
  for (size_t i = t.used; i < t.buffer.size(); ++i) EXPECT_EQ(t.buffer[i], 0) << i;
}

TEST_F(IdentTableTest, RecordsStartClearedWithTheirKind) {
  Variable* v = newRecord<Variable>();
  EXPECT_EQ(v->kind, kindVariable);
  EXPECT_EQ(v->hln, nullptr);
  EXPECT_EQ(v->reg, 0);
  EXPECT_EQ(newRecord<Constant>()->kind, kindConstant);
  EXPECT_EQ(newRecord<Procedure>()->kind, kindLabel);
  EXPECT_EQ(newRecord<Macro>()->kind, kindMacro);
  EXPECT_EQ(newRecord<Define>()->kind, kindDefine);
  EXPECT_EQ(newRecord<Label>()->kind, 0);  // anonymous label
  EXPECT_EQ(newRecord<LibEntry>()->kind, kindLabel);

  Item items[2] = {{IT_VALUE, 0, 7}, {'+', 0, 0}};
  Item* run = makeItemRun(items, 2);
  EXPECT_EQ(run[0].value, 7);
  EXPECT_EQ(run[1].code, '+');
  EXPECT_EQ(run[2].code, it_end);
  EXPECT_EQ(run[2].value, 0);

  CallBlock* call = newCallBlock(3);
  EXPECT_EQ(call->argCount, 3u);
  EXPECT_EQ(call->libBase, nullptr);
  EXPECT_EQ(call->args()[3].code, it_end);
}

}  // namespace
}  // namespace qel
