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
    enemy->D().hp() = binop("+", num(10), member);
    // Deep inside a block attribute too.
    Node* print = node_new(N_PRINT);
    print->a = node_new(N_MEMBER);
    Node* block = node_new(N_BLOCK);
    block->items.push_back(print);
    enemy->D().onDefeat() = block;

    Node* m2 = cloneWalk(enemy, true, 2);
    ASSERT_EQ(m2->D().hp()->kind, N_BINOP);
    ASSERT_EQ(m2->D().hp()->b->kind, N_NUMBER);
    EXPECT_EQ(m2->D().hp()->b->number, 2);
    EXPECT_EQ(m2->D().hp()->b->line, 7);
    EXPECT_EQ(m2->D().hp()->b->file, "w.quelta");
    EXPECT_EQ(m2->D().onDefeat()->items[0]->a->kind, N_NUMBER);
    // The series declaration keeps member.
    EXPECT_EQ(enemy->D().hp()->b->kind, N_MEMBER);
    EXPECT_EQ(enemy->D().onDefeat()->items[0]->a->kind, N_MEMBER);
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
    n->a = child();
    n->b = child();
    n->c() = child();
    NodeExt& x = n->x();
    for (Node** slot : {&x.d, &x.dynName, &x.dynPlace, &x.placeIndex, &x.length, &x.columns}) *slot = child();
    n->items = {child(), child()};
    Decl& d = n->D();
    for (DeclAttr a : {A_title, A_onEquip, A_takesIf, A_unequipsElse, A_free, A_label, A_sealedIf}) d.setNode(a, child());
    d.aliases().push_back(child());
    d.whenTexts().push_back(child());
    d.npcs().push_back(child());
    d.enemies().push_back(child());
    d.vehicles().push_back(child());
    d.topics().push_back(child());
    d.disembarkWords().push_back(child());
    d.steerWords().push_back(child());
    d.rooms().push_back(child());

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

// Shared texts: one copy per text, through the table's growth, and a fresh table after
// the arenas are released (a stale entry would point into freed memory).
TEST(Tree, SharedKeptTextsAreOneCopyEach) {
    std::vector<Str> first;
    for (int i = 0; i < 5000; i++) first.push_back(keepShared(strf("w%d", i)));
    for (int i = 0; i < 5000; i++) {
        Str again = keepShared(strf("w%d", i));
        ASSERT_EQ(again.data(), first[static_cast<size_t>(i)].data()) << i;
        ASSERT_EQ(again.data()[again.size()], '\0');
    }
    EXPECT_NE(keepShared("ab").data(), keepShared("abc").data());
    EXPECT_EQ(keepShared(std::string_view("abcd", 2)), "ab");
    EXPECT_EQ(keepShared(""), "");
    std::string longText(1000, 'z');
    EXPECT_EQ(keepShared(longText), longText);
    zcFreeAll();
    EXPECT_EQ(keepShared("w7"), "w7");
    EXPECT_EQ(keepShared("w7").data(), keepShared("w7").data());
}

}  // namespace
