#include "compiler/tree.h"

#include <gtest/gtest.h>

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
    EXPECT_NE(m2->decl, enemy->decl);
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
