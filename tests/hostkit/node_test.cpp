#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hostkit/node.h"

namespace {

class TestNode : public Node {
 public:
  explicit TestNode(const char* name) : Node(name) {}
};

std::string childNames(const CoreNode& parent) {
  std::string names;
  for (CoreNode* n = parent.Child(); n; n = n->Next()) names += std::string(n->Name()) + ";";
  return names;
}

TEST(CoreNodeTest, ChildListOperations) {
  CoreNode root("root"), a("a"), b("b"), c("c");
  root.add(&a);
  root.add(&b);
  root.add(&c);
  EXPECT_EQ(childNames(root), "a;b;c;");
  EXPECT_EQ(root.getChildCount(), 3);
  EXPECT_EQ(b.Parent(), &root);

  b.del();
  EXPECT_EQ(childNames(root), "a;c;");
  EXPECT_EQ(b.Parent(), nullptr);
  b.del();  // a second del changes nothing
  EXPECT_EQ(root.getChildCount(), 2);

  a.del();
  c.del();
  EXPECT_EQ(root.getChildCount(), 0);
  root.add(&c);
  EXPECT_EQ(childNames(root), "c;");
}

TEST(CoreNodeTest, AddingMovesANodeBetweenParents) {
  CoreNode first("first"), second("second"), child("child");
  first.add(&child);
  second.add(&child);
  EXPECT_EQ(first.getChildCount(), 0);
  EXPECT_EQ(second.getChildCount(), 1);
  EXPECT_EQ(child.Parent(), &second);
}

TEST(CoreNodeTest, ChildReplacesTheList) {
  CoreNode root("root"), old("old"), x("x"), y("y");
  root.add(&old);
  root.add(&x);  // x, then y, linked through root's list
  root.add(&y);
  CoreNode other("other");
  other.Child(&x);
  EXPECT_EQ(childNames(other), "x;y;");
  EXPECT_EQ(y.Parent(), &other);
}

// The nodes of one case: two parents (`left` also plays a tree's root, `right` its twin
// whose children the root takes over) and five children, and what each list reads after
// an append to it (first to the left one, then to the right one).
struct TailCase {
  const char* what;
  void (*steps)(CoreNode& left, CoreNode& right, CoreNode* kids);
  const char* leftAfter;
  const char* rightAfter;
};

// After every sequence an append goes to each parent's end: the remembered last child must
// follow removals, moves between parents and lists taken over with Child.
TEST(CoreNodeTest, AnAppendLandsLastAfterRemovalsMovesAndSharedLists) {
  const TailCase cases[] = {
      {"appends only", [](CoreNode& l, CoreNode&, CoreNode* k) { l.add(&k[0]), l.add(&k[1]), l.add(&k[2]); },
       "0;1;2;L;", "R;"},
      {"the last child removed",
       [](CoreNode& l, CoreNode&, CoreNode* k) { l.add(&k[0]), l.add(&k[1]), l.add(&k[2]), k[2].del(); }, "0;1;L;",
       "R;"},
      {"the only child removed", [](CoreNode& l, CoreNode&, CoreNode* k) { l.add(&k[0]), k[0].del(); }, "L;", "R;"},
      {"the last child added again stays last",
       [](CoreNode& l, CoreNode&, CoreNode* k) { l.add(&k[0]), l.add(&k[1]), l.add(&k[1]); }, "0;1;L;", "R;"},
      {"the first child added again goes last",
       [](CoreNode& l, CoreNode&, CoreNode* k) { l.add(&k[0]), l.add(&k[1]), l.add(&k[0]); }, "1;0;L;", "R;"},
      {"the last child moved to the other parent",
       [](CoreNode& l, CoreNode& r, CoreNode* k) { l.add(&k[0]), l.add(&k[1]), r.add(&k[1]); }, "0;L;", "1;R;"},
      {"a middle child moved, then the moved one back",
       [](CoreNode& l, CoreNode& r, CoreNode* k) {
         l.add(&k[0]), l.add(&k[1]), l.add(&k[2]), r.add(&k[1]), l.add(&k[1]);
       },
       "0;2;1;L;", "R;"},
      {"the list replaced with Child",
       [](CoreNode& l, CoreNode& r, CoreNode* k) { l.add(&k[0]), r.add(&k[1]), r.add(&k[2]), l.Child(&k[1]); },
       "1;2;L;", "1;2;L;R;"},
      {"the list emptied with Child", [](CoreNode& l, CoreNode&, CoreNode* k) { l.add(&k[0]), l.Child(nullptr); }, "L;",
       "R;"},
      // The root takes the twin's list and both append to it: each sees the other's appends.
      {"a root sharing its twin's list",
       [](CoreNode& root, CoreNode& twin, CoreNode* k) { twin.add(&k[0]), twin.add(&k[1]), root.Child(twin.Child()); },
       "0;1;L;", "0;1;L;R;"},
      {"a root sharing its twin's list, then the twin appends",
       [](CoreNode& root, CoreNode& twin, CoreNode* k) { twin.add(&k[0]), root.Child(twin.Child()), twin.add(&k[1]); },
       "0;1;L;", "0;1;L;R;"},
      {"the shared list's last child removed",
       [](CoreNode& root, CoreNode& twin, CoreNode* k) {
         twin.add(&k[0]), twin.add(&k[1]), root.Child(twin.Child()), k[1].del();
       },
       "0;L;", "0;L;R;"},
      // What a section fetched again does: both lists dropped, the twin's rebuilt, shown again.
      {"a shared list dropped and rebuilt",
       [](CoreNode& root, CoreNode& twin, CoreNode* k) {
         twin.add(&k[0]), twin.add(&k[1]), root.Child(twin.Child());
         root.Child(nullptr), twin.Child(nullptr);
         twin.add(&k[2]), twin.add(&k[3]), root.Child(twin.Child());
       },
       "2;3;L;", "2;3;L;R;"},
      {"children taken from a shared list by another parent",
       [](CoreNode& root, CoreNode& twin, CoreNode* k) {
         twin.add(&k[0]), twin.add(&k[1]), twin.add(&k[2]), root.Child(twin.Child());
         CoreNode& other = k[4];
         other.add(&k[2]);
       },
       "0;1;L;", "0;1;L;R;"},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.what);
    CoreNode left("left"), right("right"), appendLeft("L"), appendRight("R");
    CoreNode kids[] = {CoreNode("0"), CoreNode("1"), CoreNode("2"), CoreNode("3"), CoreNode("4")};
    c.steps(left, right, kids);
    left.add(&appendLeft);
    EXPECT_EQ(childNames(left), c.leftAfter);
    right.add(&appendRight);
    EXPECT_EQ(childNames(right), c.rightAfter);
    EXPECT_EQ(appendRight.Next(), nullptr);
  }
}

TEST(CoreNodeTest, NamesArePointersAsGiven) {
  char name[] = "first";
  CoreNode n;
  EXPECT_STREQ(n.Name(), "CoreNode");
  n.initCore(name);
  name[0] = 'F';
  EXPECT_STREQ(n.Name(), "First");
  n.setName(nullptr);
  EXPECT_STREQ(n.Name(), "");
}

TEST(NodeMgrTest, FindsTheNewestLiveNodeOfAName) {
  TestNode older("AtxServer");
  EXPECT_EQ(nodeMgr.findNode("AtxServer", nullptr), &older);
  {
    TestNode newer("AtxServer");
    EXPECT_EQ(nodeMgr.findNode("AtxServer", nullptr), &newer);
    nodeMgr.Del(&newer);
    EXPECT_EQ(nodeMgr.findNode("AtxServer", nullptr), &older);
  }
  EXPECT_EQ(nodeMgr.findNode("atxserver", nullptr), nullptr);
  EXPECT_EQ(nodeMgr.findNode(nullptr, nullptr), nullptr);
}

TEST(NodeMgrTest, FindsByCurrentNameAndWithinASubtree) {
  TestNode renamed("before");
  renamed.setName("after");
  EXPECT_EQ(nodeMgr.findNode("before", nullptr), nullptr);
  EXPECT_EQ(nodeMgr.findNode("after", nullptr), &renamed);

  TestNode branch("branch"), leaf("leaf"), stray("leaf");
  branch.add(&leaf);
  EXPECT_EQ(nodeMgr.findNode("leaf", nullptr), &stray);
  EXPECT_EQ(nodeMgr.findNode("leaf", &branch), &leaf);
  leaf.del();
}

TEST(NodeMgrTest, TheNewestLiveNamesakeWinsWhicheverDie) {
  TestNode first("Namesake");
  auto second = std::make_unique<TestNode>("Namesake");
  TestNode third("Namesake");
  EXPECT_EQ(nodeMgr.findNode("Namesake", nullptr), &third);
  second.reset();  // a dead one in the middle leaves the order alone
  EXPECT_EQ(nodeMgr.findNode("Namesake", nullptr), &third);
  nodeMgr.Del(&third);
  EXPECT_EQ(nodeMgr.findNode("Namesake", nullptr), &first);
  nodeMgr.Del(&third);  // forgetting twice changes nothing
  nodeMgr.add(&third);  // registered again: the newest once more
  EXPECT_EQ(nodeMgr.findNode("Namesake", nullptr), &third);
  nodeMgr.add(&first);
  EXPECT_EQ(nodeMgr.findNode("Namesake", nullptr), &first);
  nodeMgr.Del(&first);
  nodeMgr.Del(&third);
  EXPECT_EQ(nodeMgr.findNode("Namesake", nullptr), nullptr);
  TestNode later("Namesake");  // the name taken again after all its holders went
  EXPECT_EQ(nodeMgr.findNode("Namesake", nullptr), &later);
}

// A renamed node keeps its place among its new namesakes by when it was registered.
TEST(NodeMgrTest, RenamedNodesAreFoundByRegistrationOrder) {
  TestNode older("left");
  TestNode newer("right");
  newer.setName("left");
  EXPECT_EQ(nodeMgr.findNode("left", nullptr), &newer);
  EXPECT_EQ(nodeMgr.findNode("right", nullptr), nullptr);
  newer.setName("right");
  EXPECT_EQ(nodeMgr.findNode("left", nullptr), &older);
  older.initCore("right");  // older joins a newer holder of the name: the newer still wins
  EXPECT_EQ(nodeMgr.findNode("right", nullptr), &newer);
  nodeMgr.Del(&newer);
  EXPECT_EQ(nodeMgr.findNode("right", nullptr), &older);
  newer.setName("left");  // a forgotten node renamed stays forgotten
  EXPECT_EQ(nodeMgr.findNode("left", nullptr), nullptr);
}

TEST(NodeMgrTest, CopiesAreNotRegisteredAndNamesAreMatchedAsTheyAreNow) {
  TestNode original("Copied");
  {
    TestNode copy(original);
    EXPECT_EQ(nodeMgr.findNode("Copied", nullptr), &original);
  }  // the copy's end forgets nothing
  EXPECT_EQ(nodeMgr.findNode("Copied", nullptr), &original);

  char name[] = "Typed";
  TestNode typed(name);
  name[0] = 'h';  // the bytes changed behind the pointer: no longer "Typed"
  EXPECT_EQ(nodeMgr.findNode("Typed", nullptr), nullptr);
  typed.setName(name);
  EXPECT_EQ(nodeMgr.findNode("hyped", nullptr), &typed);
}

// A round's nodes are forgotten by registration order, even when an older node was forgotten
// in the round (the list has shifted) or the round's own nodes were renamed.
TEST(NodeMgrTest, ForgetSinceForgetsOnlyTheNodesOfTheRound) {
  TestNode kept("kept");
  auto gone = std::make_unique<TestNode>("gone");
  uint64_t mark = nodeMgr.mark();
  TestNode first("round"), second("round");
  gone.reset();
  second.setName("renamed");
  nodeMgr.forgetSince(mark);
  EXPECT_EQ(nodeMgr.findNode("round", nullptr), nullptr);
  EXPECT_EQ(nodeMgr.findNode("renamed", nullptr), nullptr);
  EXPECT_EQ(nodeMgr.findNode("kept", nullptr), &kept);

  uint64_t next = nodeMgr.mark();
  TestNode after("round");
  EXPECT_EQ(nodeMgr.findNode("round", nullptr), &after) << "a node made after forgetting is found";
  nodeMgr.forgetSince(next + 1);
  EXPECT_EQ(nodeMgr.findNode("round", nullptr), &after) << "it was registered before that mark";
}

TEST(NodeMgrTest, AFreshNodeIsNamedNode) {
  class Plain : public Node {};
  Plain p;
  EXPECT_STREQ(p.Name(), "<Node>");
  EXPECT_EQ(p.getFlags(), 0u);
  p.setFlags(2);
  EXPECT_EQ(p.getFlags() & 2u, 2u);
}

}  // namespace
