#include "compiler/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

Node* num(double v) {
    Node* n = node_new(N_NUMBER);
    n->number = v;
    return n;
}

Node* binop(const char* op, Node* a, Node* b) {
    Node* n = node_new(N_BINOP);
    n->op = op;
    n->a = a;
    n->b = b;
    return n;
}

TEST(Tree, SeriesCloneReplacesMemberEverywhereAndLeavesTheOriginal) {
    Node* enemy = node_new(N_ENEMY);
    enemy->name = keep("wolf");
    Node* member = node_new(N_MEMBER);
    member->line = 7;
    member->file = keep("w.quelta");
    enemy->D().hp = binop("+", num(10), member);
    // Deep inside a block attribute too.
    Node* print = node_new(N_PRINT);
    print->a = node_new(N_MEMBER);
    Node* block = node_new(N_BLOCK);
    block->items.push_back(print);
    enemy->D().onDefeat = block;

    Node* m2 = cloneWalk(enemy, true, 2);
    ASSERT_EQ(m2->D().hp->kind, N_BINOP);
    ASSERT_EQ(m2->D().hp->b->kind, N_NUMBER);
    EXPECT_EQ(m2->D().hp->b->number, 2);
    EXPECT_EQ(m2->D().hp->b->line, 7);
    EXPECT_EQ(m2->D().hp->b->file, "w.quelta");
    EXPECT_EQ(m2->D().onDefeat->items[0]->a->kind, N_NUMBER);
    // The series declaration keeps member.
    EXPECT_EQ(enemy->D().hp->b->kind, N_MEMBER);
    EXPECT_EQ(enemy->D().onDefeat->items[0]->a->kind, N_MEMBER);
    EXPECT_NE(m2->decl(), enemy->decl());
}

TEST(Tree, CloneIsIndependentOfItsOriginal) {
    Node* x = node_new(N_NAME);
    x->name = keep("x");
    Node* e = binop("==", x, num(1));
    Node* c = node_clone(e);
    c->a->name = keep("y");
    c->b->number = 5;
    EXPECT_EQ(e->a->name, "x");
    EXPECT_EQ(e->b->number, 1);
    // Outside a series, member stays member.
    EXPECT_EQ(node_clone(node_new(N_MEMBER))->kind, N_MEMBER);
}

// Every walker of the tree (cloning, the depth and size measures of the parser, the
// series size, the code scan of the writer) goes through forEachChild; once they each
// had a list of their own, and disagreed about the lengths of a declaration.
TEST(Tree, EveryChildSlotIsVisitedAndCloned) {
    Node* n = node_new(N_FLAG);
    std::vector<Node*> children;
    auto child = [&]() {
        Node* c = num(static_cast<double>(children.size()));
        children.push_back(c);
        return c;
    };
    for (Node** slot : {&n->a, &n->b, &n->c}) *slot = child();
    NodeExt& x = n->x();
    for (Node** slot : {&x.d, &x.dynName, &x.dynPlace, &x.placeIndex, &x.length, &x.columns}) *slot = child();
    n->items = {child(), child()};
    Decl& d = n->D();
    for (Node** slot : {&d.title, &d.onEquip, &d.takesIf, &d.unequipsElse, &d.free, &d.label, &d.sealedIf})
        *slot = child();
    for (NodeList* list : {&d.aliases, &d.whenTexts, &d.npcs, &d.enemies, &d.vehicles, &d.topics,
                           &d.disembarkWords, &d.steerWords, &d.rooms})
        list->push_back(child());

    std::vector<const Node*> seen;
    forEachChild(n, [&](const Node* c) { seen.push_back(c); });
    std::sort(seen.begin(), seen.end());
    std::vector<const Node*> want(children.begin(), children.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(seen, want);

    // A clone copies each of them: nothing is shared with the original.
    Node* copy = node_clone(n);
    std::vector<const Node*> copied;
    forEachChild(copy, [&](const Node* c) { copied.push_back(c); });
    ASSERT_EQ(copied.size(), children.size());
    for (const Node* c : copied) EXPECT_EQ(std::find(children.begin(), children.end(), c), children.end());
}

TEST(Tree, KeptStringsAreTerminatedAndFormatted) {
    Str a = keep(std::string_view("abcdef", 3));
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(a.data()[3], '\0');
    EXPECT_EQ(keepf("%s#%d", "wolf", 2), "wolf#2");
    std::string big(100000, 'q');
    EXPECT_EQ(keep(big), big);
    EXPECT_EQ(strf("%s and %s, %d", Str("one"), std::string("two"), 3), "one and two, 3");
    EXPECT_STREQ(cstr(Str()), "");
}

}  // namespace
