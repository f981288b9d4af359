// Encoding of flag literals, expressions and statements, checked against byte
// strings assembled by hand.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

#include "compiler/diag.h"
#include "emit_fixture.h"

using namespace emitfx;

namespace {

// One expected encoding. build is called when the case runs, so each case encodes its own fresh
// tree; pool lists each distinct string once, in the order first added, so a repeated name reuses
// its index.
struct CodeCase {
    const char* what;
    std::function<Node*()> build;
    Bytes bytes;
    std::vector<std::string> pool;
};

// encode is one of bcExpr, bcFlagLiteral or bcStmt. Each case gets its own Out, so bytes and pool
// indices start from empty; comparing hex strings shows a readable difference on failure, labelled
// with c.what.
void runExprCases(const std::vector<CodeCase>& cases, void (*encode)(Out&, const Node*)) {
    for (const CodeCase& c : cases) {
        Out out;
        encode(out, c.build());
        EXPECT_EQ(hex(out.buf.data), hex(c.bytes.v)) << c.what;
        EXPECT_EQ(poolOf(out), c.pool) << c.what;
    }
}

// arg is passed to mk as the first operand; dyn may be nullptr, which leaves the place as the
// plain name.
Node* placeFn(NodeKind kind, const char* place, Node* dyn, Node* arg = nullptr) {
    Node* n = mk(kind, arg);
    n->place() = place;
    n->dynPlace() = dyn;
    return n;
}

// Runs fn on a thread with a 64 KB stack.
void onSmallStack(const std::function<void()>& fn) {
    // pthread is used because std::thread offers no way to set a stack size. The thread is joined
    // before returning, so references fn captured stay valid while it runs.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    // A lambda with no captures converts to the plain function pointer pthread_create needs; the
    // std::function arrives through the void* argument.
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // const is cast away only to pass through void*; run reads the function back as const.
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

}  // namespace

TEST(EmitCode, LiteralsAndPlainOperators) {
    // num(2, true) marks a number written with a decimal point or exponent: it encodes the same
    // value as num(2) under a different leading byte. An operator the encoder does not know still
    // encodes, with 0 in its operator byte. Pool indices follow first use, as the split/join case
    // shows by reusing l's index 0.
    runExprCases(
        {
            {"absent", [] { return nullptr; }, {0}, {}},
            {"whole number", [] { return num(2); }, Bytes{1}.real(2), {}},
            {"decimal point", [] { return num(2, true); }, Bytes{88}.real(2), {}},
            {"exponent", [] { return num(1000, true); }, Bytes{88}.real(1000), {}},
            {"text", [] { return str("hi"); }, {2, 0}, {"hi"}},
            {"truth", [] { return truth(true); }, {3, 1}, {}},
            {"name", [] { return nm("x"); }, {4, 0}, {"x"}},
            {"not", [] { return mk(N_NOT, nm("x")); }, {5, 4, 0}, {"x"}},
            {"and", [] { return mk(N_AND, nm("x"), nm("y")); }, {6, 4, 0, 4, 1}, {"x", "y"}},
            {"or", [] { return mk(N_OR, nm("x"), truth(false)); }, {7, 4, 0, 3, 0}, {"x"}},
            {"if expr", [] { return mk(N_IFEXPR, nm("c"), str("a"), str("b")); }, {12, 4, 0, 2, 1, 2, 2}, {"c", "a", "b"}},
            {"minus", [] { return binop("-", nm("x"), num(1)); }, Bytes{13, 7, 4, 0}.num(1), {"x"}},
            {"equals", [] { return binop("==", nm("x"), nm("y")); }, {13, 1, 4, 0, 4, 1}, {"x", "y"}},
            {"remainder", [] { return binop("%", nm("x"), nm("y")); }, {13, 10, 4, 0, 4, 1}, {"x", "y"}},
            {"unknown operator", [] { return binop("<>", nm("x"), nm("y")); }, {13, 0, 4, 0, 4, 1}, {"x", "y"}},
            {"random()", [] { return mk(N_RANDOM); }, {82}, {}},
            {"random(6)", [] { return mk(N_RANDOM, num(6)); }, Bytes{15}.num(6).u8(0), {}},
            {"random(1, 6)", [] { return mk(N_RANDOM, num(1), num(6)); }, Bytes{15}.num(1).u8(1).num(6), {}},
            {"chance", [] { return mk(N_CHANCE, num(50)); }, Bytes{16}.num(50), {}},
            {"oneof", [] { return withItems(mk(N_ONEOF), {str("a"), str("b")}); }, {17, 2, 2, 0, 2, 1}, {"a", "b"}},
            {"empty list", [] { return mk(N_LIST); }, {71, 0}, {}},
            {"list", [] { return withItems(mk(N_LIST), {num(1), nm("x")}); }, Bytes{71, 2}.num(1).u8(4).u8(0), {"x"}},
            {"in", [] { return mk(N_IN, nm("x"), nm("l")); }, {72, 4, 0, 4, 1}, {"x", "l"}},
            {"replace", [] { return mk(N_REPLACE, nm("s"), str("a"), str("b")); }, {77, 4, 0, 2, 1, 2, 2}, {"s", "a", "b"}},
            {"substr", [] { return mk(N_SUBSTR, nm("s"), num(0), num(2)); }, Bytes{48, 4, 0}.num(0).num(2), {"s"}},
            {"contains", [] { return mk(N_CONTAINS, nm("s"), str("a")); }, {47, 4, 0, 2, 1}, {"s", "a"}},
            {"split join at append",
             [] { return mk(N_SPLIT, mk(N_JOIN, nm("l"), str(",")), mk(N_APPEND, mk(N_AT, nm("l"), num(0)), nm("x"))); },
             Bytes{73, 74, 4, 0, 2, 1, 76, 75, 4, 0}.num(0).u8(4).u8(2), {"l", ",", "x"}},
            {"tonumber isnumber isint has_flag",
             [] { return mk(N_AND, mk(N_TONUMBER, nm("s")), mk(N_OR, mk(N_ISNUMBER, nm("s")), mk(N_AND, mk(N_ISINT, nm("s")), mk(N_HAS_FLAG, str("f"))))); },
             {6, 24, 4, 0, 7, 25, 4, 0, 6, 83, 4, 0, 43, 2, 1}, {"s", "f"}},
        },
        bcExpr);
}

TEST(EmitCode, FunctionsWithAnOperatorByte) {
    // The operator byte comes from n->number and appears right after the tag in each expected
    // encoding.
    auto fn = [](NodeKind kind, int op, Node* a, Node* b = nullptr) {
        Node* n = mk(kind, a, b);
        n->number = op;
        return n;
    };
    runExprCases(
        {
            {"sqrt", [&] { return fn(N_MATH1, 5, nm("x")); }, {44, 5, 4, 0}, {"x"}},
            {"pow", [&] { return fn(N_MATH2, 2, nm("x"), num(2)); }, Bytes{45, 2, 4, 0}.num(2), {"x"}},
            {"upper", [&] { return fn(N_TEXT1, 1, nm("x")); }, {46, 1, 4, 0}, {"x"}},
            {"padleft", [&] { return fn(N_PAD, 1, nm("x"), num(8)); }, Bytes{89, 1, 4, 0}.num(8), {"x"}},
            {"size(x)", [] { return named(N_SIZE, "g"); }, {81, 0, 0}, {"g"}},
            {"rows(t)", [&] { Node* n = named(N_ROWSCOLS, "t"); n->number = 0; return n; }, {81, 1, 0}, {"t"}},
            {"columns(t)", [&] { Node* n = named(N_ROWSCOLS, "t"); n->number = 1; return n; }, {81, 2, 0}, {"t"}},
            {"size(group(e))", [] { return mk(N_SIZE, nm("e")); }, {60, 4, 0}, {"e"}},
        },
        bcExpr);
}

// Each family is encoded in three forms: a plain name, kind(<expr>) with the name given as an
// expression, and a group member with a subscript.
TEST(EmitCode, NameReferencesTakePlainAndMemberForms) {
    struct Family {
        NodeKind kind;
        int plain, member;
    };
    const Family families[] = {
        {N_HAS, 8, 35},          {N_HERE, 9, 36},         {N_ALIVE, 10, 27},          {N_EHP, 11, 28},
        {N_ISOPEN, 14, 37},      {N_NOUN_IS, 18, 38},     {N_OTHER_IS, 19, 39},       {N_NPCHERE, 20, 29},
        {N_NOUN_IS_NPC, 22, 31}, {N_OTHER_IS_NPC, 23, 32}, {N_COUNT, 33, 40},         {N_COUNT_HERE, 34, 41},
        {N_NOUN_IS_ENEMY, 61, 63}, {N_OTHER_IS_ENEMY, 62, 64}, {N_MAXEHP, 85, 86},
    };
    // A fresh Out per family restarts the pool at index 0 each time.
    for (const Family& f : families) {
        // Failures are labelled with the family's plain tag.
        SCOPED_TRACE(f.plain);
        Out out;
        bcExpr(out, named(f.kind, "lamp"));                      // plain name
        bcExpr(out, named(f.kind, "item", nullptr, nm("e")));    // kind(<expr>)
        bcExpr(out, named(f.kind, "coins", num(2)));             // member
        // Expected bytes for the three calls back to back: both the plain name and item(e) use the
        // plain tag, and only coins[2] uses the member tag. Pool indices 0 to 3 follow first use:
        // lamp, item, e, coins.
        Bytes want = Bytes{f.plain, 0, 0, f.plain, 1, 4, 2, f.member, 3}.num(2);
        EXPECT_EQ(hex(out.buf.data), hex(want.v));
        EXPECT_EQ(poolOf(out), (std::vector<std::string>{"lamp", "item", "e", "coins"}));
    }
}

TEST(EmitCode, ReferenceShapedExpressions) {
    // In the value[i] case the node has no name, yet the empty string is still added to the pool
    // at index 0, pushing l and i to 1 and 2.
    runExprCases(
        {
            {"npcin(guard, hall)",
             [] { Node* n = named(N_NPCIN, "guard"); n->place() = "hall"; return n; },
             {21, 0, 0, 1, 0}, {"guard", "hall"}},
            {"npcin(guard[1], room(x))",
             [] { Node* n = named(N_NPCIN, "guard", num(1)); n->place() = "room"; n->dynPlace() = nm("x"); return n; },
             Bytes{30, 0}.num(1).u8(1).u8(4).u8(2), {"guard", "room", "x"}},
            {"equipped(sword)", [] { return named(N_EQUIPPED, "sword"); }, {49, 0, 0, 0}, {"sword"}},
            {"equipped(sword[1])", [] { return named(N_EQUIPPED, "sword", num(1)); }, Bytes{49, 0}.num(1).u8(0), {"sword"}},
            {"roomof(item(e))", [] { return named(N_ROOMOF, "item", nullptr, nm("e")); }, {50, 0, 0, 4, 1}, {"item", "e"}},
            {"x[2] is here", [] { return named(N_IS_HERE, "x", num(2)); }, Bytes{52, 0}.num(2), {"x"}},
            {"member_here", [] { return named(N_MEMBER_HERE, "wolf"); }, {51, 0}, {"wolf"}},
            {"call", [] { return withItems(named(N_CALL, "p"), {num(1), nm("x")}); }, Bytes{53, 0, 2}.num(1).u8(4).u8(1), {"p", "x"}},
            {"call without arguments", [] { return named(N_CALL, "p"); }, {53, 0, 0}, {"p"}},
            {"x[1]", [] { Node* n = named(N_SUBSCRIPT, "x"); n->a = num(1); return n; }, Bytes{26, 0}.num(1), {"x"}},
            {"t[1][2]", [] { Node* n = named(N_SUBSCRIPT, "t"); n->a = num(1); n->b = num(2); return n; },
             Bytes{79, 0}.num(1).num(2), {"t"}},
            {"value[i] (no flag)", [] { return mk(N_INDEX, nm("l"), nm("i")); }, {78, 0, 4, 1, 4, 2}, {"", "l", "i"}},
            {"flag element read", [] { Node* n = mk(N_INDEX, named(N_SUBSCRIPT, "p"), num(1)); n->name = "p"; n->a->a = nm("i"); return n; },
             Bytes{78, 0, 26, 0, 4, 1}.num(1), {"p", "i"}},
            {"flag(e)", [] { return mk(N_FLAGREF, nm("e")); }, {42, 4, 0}, {"e"}},
            {"flag(e)[1]", [] { return mk(N_FLAGREF, nm("e"), num(1)); }, Bytes{54, 4, 0}.num(1), {"e"}},
            {"flag(e)[1][2]", [] { return mk(N_FLAGREF, nm("e"), num(1), num(2)); }, Bytes{80, 4, 0}.num(1).num(2), {"e"}},
            {"sword.damage", [] { Node* n = named(N_FIELD, "sword"); n->text = "damage"; return n; }, {59, 0, 1, 0, 0}, {"sword", "damage"}},
            {"enemy(e).hp", [] { Node* n = named(N_FIELD, "enemy", nullptr, nm("e")); n->text = "hp"; return n; },
             {59, 0, 1, 0, 4, 2}, {"enemy", "hp", "e"}},
            {"wolf[1].hp", [] { Node* n = named(N_FIELD, "wolf", num(1)); n->text = "hp"; return n; },
             Bytes{59, 0, 1}.num(1).u8(0), {"wolf", "hp"}},
        },
        bcExpr);
}

// Each function is encoded twice into one Out: at the named place hall, then at room(x) with a
// dynamic place. Only functions with arg set get a number operand.
TEST(EmitCode, PlaceFunctions) {
    struct Fn {
        NodeKind kind;
        int tag;
        bool arg;
    };
    const Fn fns[] = {
        {N_EXITCOUNT, 55, false}, {N_EXITNAME, 56, true},  {N_EXITTO, 57, true},     {N_EXITOPEN, 58, true},
        {N_ITEMCOUNT, 65, false}, {N_ITEMNAME, 66, true},  {N_NPCCOUNT, 67, false},  {N_NPCNAME, 68, true},
        {N_ENEMYCOUNT, 69, false}, {N_ENEMYNAME, 70, true}, {N_REGIONOF, 84, false}, {N_ROOMTITLE, 87, false},
    };
    for (const Fn& f : fns) {
        SCOPED_TRACE(f.tag);
        Out out;
        bcExpr(out, placeFn(f.kind, "hall", nullptr, f.arg ? num(1) : nullptr));
        bcExpr(out, placeFn(f.kind, "room", nm("x"), f.arg ? num(2) : nullptr));
        // Expected for both calls: tag, pool index 0 for hall, 0, then the optional number; then
        // tag, pool 1 for room, x as a name expression at pool 2, then the optional number.
        Bytes want{f.tag, 0, 0};
        if (f.arg) want.num(1);
        want.u8(f.tag).u8(1).u8(4).u8(2);
        if (f.arg) want.num(2);
        EXPECT_EQ(hex(out.buf.data), hex(want.v));
    }
}

// Flag literals have their own encoding, separate from bcExpr: num(2) leads with a different byte
// here, and an absent value encodes as the number 0 rather than a single 0 byte.
TEST(EmitCode, FlagLiterals) {
    runExprCases(
        {
            {"whole number", [] { return num(2); }, Bytes{0}.real(2), {}},
            {"negative", [] { return num(-3); }, Bytes{0}.real(-3), {}},
            {"decimal point", [] { return num(2, true); }, Bytes{4}.real(2), {}},
            {"text", [] { return str("a"); }, {1, 0}, {"a"}},
            {"false", [] { return truth(false); }, {2, 0}, {}},
            {"empty list", [] { return mk(N_LIST); }, {3, 0}, {}},
            {"nested list",
             [] { return withItems(mk(N_LIST), {num(1), withItems(mk(N_LIST), {truth(true), str("s")})}); },
             Bytes{3, 2, 0}.real(1).u8(3).u8(2).u8(2).u8(1).u8(1).u8(0), {"s"}},
            {"no value at all", [] { return nullptr; }, Bytes{0}.real(0), {}},
        },
        bcFlagLiteral);
}

TEST(EmitCode, Assignments) {
    // Subscripts go in b, c(), then items, the same slot order ct::set uses in the checker tests.
    // In the expected deep encodings, the byte after the name's pool index is the subscript count:
    // 1, then 3.
    auto set = [](const char* name, std::initializer_list<Node*> subs, Node* value, bool deep = false) {
        Node* n = named(N_SET, name);
        auto it = subs.begin();
        if (it != subs.end()) n->b = *it++;
        if (it != subs.end()) n->c() = *it++;
        while (it != subs.end()) n->items.push_back(*it++);
        n->a = value;
        n->deep = deep;
        return n;
    };
    // The flag expression occupies b, so subscripts shift one slot: c(), d(), then items.
    auto setFlag = [](std::initializer_list<Node*> subs, Node* value) {
        Node* n = mk(N_SET_FLAGREF);
        n->b = nm("e");
        auto it = subs.begin();
        if (it != subs.end()) n->c() = *it++;
        if (it != subs.end()) n->d() = *it++;
        while (it != subs.end()) n->items.push_back(*it++);
        n->a = value;
        return n;
    };
    // let x without a value still encodes, with a 0 where the value would go.
    runExprCases(
        {
            {"set x = 1", [&] { return set("x", {}, num(1)); }, Bytes{1, 0}.num(1), {"x"}},
            {"set x[1] = 2", [&] { return set("x", {num(1)}, num(2)); }, Bytes{15, 0}.num(1).num(2), {"x"}},
            {"set x[1][2] = 3", [&] { return set("x", {num(1), num(2)}, num(3)); }, Bytes{39, 0}.num(1).num(2).num(3), {"x"}},
            {"deep, one subscript", [&] { return set("x", {num(1)}, num(0), true); }, Bytes{43, 0, 1}.num(1).num(0), {"x"}},
            {"set x[1][2][3] = 0", [&] { return set("x", {num(1), num(2), num(3)}, num(0), true); },
             Bytes{43, 0, 3}.num(1).num(2).num(3).num(0), {"x"}},
            {"set flag(e) = 1", [&] { return setFlag({}, num(1)); }, Bytes{23, 4, 0}.num(1), {"e"}},
            {"set flag(e)[1] = 1", [&] { return setFlag({num(1)}, num(1)); }, Bytes{44, 4, 0, 1}.num(1).num(1), {"e"}},
            {"set flag(e)[1][2][3] = 1", [&] { return setFlag({num(1), num(2), num(3)}, num(9)); },
             Bytes{44, 4, 0, 3}.num(1).num(2).num(3).num(9), {"e"}},
            {"set item(e).damage = 3",
             [] { Node* n = named(N_SET_FIELD, "item", nullptr, nm("e")); n->text = "damage"; n->a = num(3); return n; },
             Bytes{34, 0, 1, 0, 4, 2}.num(3), {"item", "damage", "e"}},
            {"set wolf[2].hp = 3",
             [] { Node* n = named(N_SET_FIELD, "wolf", num(2)); n->text = "hp"; n->a = num(3); return n; },
             Bytes{34, 0, 1}.num(2).u8(0).num(3), {"wolf", "hp"}},
            {"set count(coin) = 2", [] { Node* n = named(N_SET_COUNT, "coin"); n->a = num(2); return n; }, Bytes{19, 0, 0}.num(2), {"coin"}},
            {"set count(coin[1]) = 2", [] { Node* n = named(N_SET_COUNT, "coin", num(1)); n->a = num(2); return n; },
             Bytes{21, 0}.num(1).num(2), {"coin"}},
            {"set count_here", [] { Node* n = named(N_SET_COUNT_HERE, "coin"); n->a = num(2); return n; }, Bytes{20, 0, 0}.num(2), {"coin"}},
            {"set count_here member", [] { Node* n = named(N_SET_COUNT_HERE, "coin", num(1)); n->a = num(2); return n; },
             Bytes{22, 0}.num(1).num(2), {"coin"}},
            {"set ehp", [] { Node* n = named(N_SET_EHP, "wolf"); n->a = num(2); return n; }, Bytes{28, 0, 0}.num(2), {"wolf"}},
            {"set ehp member", [] { Node* n = named(N_SET_EHP, "wolf", num(1)); n->a = num(2); return n; }, Bytes{29, 0}.num(1).num(2), {"wolf"}},
            {"set maxehp", [] { Node* n = named(N_SET_MAXEHP, "wolf"); n->a = num(2); return n; }, Bytes{48, 0, 0}.num(2), {"wolf"}},
            {"set maxehp member", [] { Node* n = named(N_SET_MAXEHP, "wolf", num(1)); n->a = num(2); return n; },
             Bytes{49, 0}.num(1).num(2), {"wolf"}},
            {"let x", [] { return named(N_LET, "x"); }, {24, 0, 0}, {"x"}},
            {"let x = 1", [] { Node* n = named(N_LET, "x"); n->a = num(1); return n; }, Bytes{24, 0}.num(1), {"x"}},
        },
        bcStmt);
}

// Both sort cases encode the same bytes: without a by-name, place() is empty and the empty string
// still takes pool index 1.
TEST(EmitCode, ControlStatements) {
    runExprCases(
        {
            {"if without else", [] { return mk(N_IF, nm("c"), block({mk(N_PRINT, str("a"))})); }, {3, 4, 0, 1, 2, 2, 1, 0}, {"c", "a"}},
            {"if with else",
             [] { return mk(N_IF, nm("c"), block({}), block({mk(N_FINISH, str("a")), mk(N_BREAK)})); },
             {3, 4, 0, 0, 1, 2, 7, 2, 1, 46}, {"c", "a"}},
            {"repeat", [] { return mk(N_REPEAT, num(3), block({mk(N_CONTINUE)})); }, Bytes{13}.num(3).u8(1).u8(47), {}},
            {"while", [] { return mk(N_WHILE, truth(true), block({})); }, {45, 3, 1, 0}, {}},
            {"return", [] { return mk(N_RETURN); }, {30, 0}, {}},
            {"return 1", [] { return mk(N_RETURN, num(1)); }, Bytes{30, 1}.num(1), {}},
            {"pass", [] { return mk(N_PASS); }, {38, 0}, {}},
            {"pass 3", [] { return mk(N_PASS, num(3)); }, Bytes{38}.num(3), {}},
            {"do p(1)", [] { return withItems(named(N_DO, "p"), {num(1)}); }, Bytes{12, 0, 1}.num(1), {"p"}},
            {"play", [] { return named(N_PLAY, "intro"); }, {10, 0}, {"intro"}},
            {"heal and hurt", [] { return mk(N_IF, truth(true), block({mk(N_HEAL, num(1)), mk(N_HURT, num(2))})); },
             Bytes{3, 3, 1, 2, 8}.num(1).u8(9).num(2).u8(0), {}},
            {"refuse disembark resets", [] { return mk(N_IF, truth(true), block({mk(N_REFUSE), mk(N_DISEMBARK), mk(N_RESET_TURN), mk(N_RESET_ELAPSED)})); },
             {3, 3, 1, 4, 36, 52, 54, 55, 0}, {}},
            {"show word in help", [] { Node* n = mk(N_HELP_SHOWHIDE, str("inventory")); n->name = "inventory"; n->number = 1; return n; },
             {42, 1, 2, 0}, {"inventory"}},
            {"hide (w) from help", [] { return mk(N_HELP_SHOWHIDE, nm("w")); }, {42, 0, 4, 0}, {"w"}},
            {"shuffle grow", [] { return mk(N_IF, truth(true), block({named(N_SHUFFLE, "deck"), named(N_GROW, "deck")})); },
             {3, 3, 1, 2, 37, 0, 41, 0, 0}, {"deck"}},
            {"sort a", [] { return named(N_SORT, "a"); }, {53, 0, 1}, {"a", ""}},
            {"sort a by b", [] { Node* n = named(N_SORT, "a"); n->place() = "b"; return n; }, {53, 0, 1}, {"a", "b"}},
        },
        bcStmt);
}

TEST(EmitCode, ThingsAndPlaces) {
    // dynPlace is assigned on every call, as nullptr when none is given, while where and place are
    // set only when passed.
    auto where = [](Node* n, const char* w, const char* place = nullptr, Node* dyn = nullptr) {
        if (w) n->where() = w;
        if (place) n->place() = place;
        n->dynPlace() = dyn;
        return n;
    };
    // Cases marked "missing where" still encode rather than fail. Move encodings add the empty
    // place to the pool when no place is named.
    runExprCases(
        {
            {"spawn in room", [&] { return where(named(N_SPAWN, "wolf"), "room"); }, {4, 0, 0, 0}, {"wolf"}},
            {"spawn member at a place", [&] { return where(named(N_SPAWN, "wolf", num(1)), "at", "hall"); },
             Bytes{16, 0}.num(1).u8(2).u8(1).u8(0), {"wolf", "hall"}},
            {"spawn in vehicle", [&] { return where(named(N_SPAWN, "wolf"), "vehicle"); }, {4, 0, 0, 3}, {"wolf"}},
            {"spawn at room(x)", [&] { return where(named(N_SPAWN, "wolf"), "at", "room", nm("x")); }, {4, 0, 0, 2, 1, 4, 2}, {"wolf", "room", "x"}},
            {"remove all coin from inventory",
             [&] { Node* n = where(named(N_REMOVE, "coin"), "inventory"); n->truth = true; return n; }, {5, 0, 0, 1, 1}, {"coin"}},
            {"remove member, missing where", [&] { return named(N_REMOVE, "coin", num(1)); }, Bytes{17, 0}.num(1).u8(1).u8(0), {"coin"}},
            {"remove all from vehicle", [&] { return where(mk(N_REMOVE_ALL), "vehicle"); }, {35, 3}, {}},
            {"move to inventory", [&] { return where(named(N_MOVE, "lamp"), "inventory"); }, {11, 0, 0, 1, 0, 1}, {"lamp", ""}},
            {"move member to a place", [&] { return where(named(N_MOVE, "wolf", num(1)), "at", "hall"); },
             Bytes{18, 0}.num(1).u8(1).u8(0).u8(2), {"wolf", "hall"}},
            {"move to room", [&] { return where(named(N_MOVE, "lamp"), "room"); }, {11, 0, 0, 1, 0, 0}, {"lamp", ""}},
            {"move to vehicle", [&] { return where(named(N_MOVE, "lamp"), "vehicle"); }, {11, 0, 0, 1, 0, 3}, {"lamp", ""}},
            {"move, missing where", [&] { return named(N_MOVE, "lamp"); }, {11, 0, 0, 1, 0, 2}, {"lamp", ""}},
            {"goto hall", [] { return named(N_GOTO, "hall"); }, {6, 0, 0, 0}, {"hall"}},
            {"goto group(g)[i]", [] { Node* n = named(N_GOTO, "group"); n->dynPlace() = nm("g"); n->placeIndex() = nm("i"); return n; },
             {6, 0, 4, 1, 4, 2}, {"group", "g", "i"}},
            {"open exit", [] { Node* n = named(N_OPEN_EXIT, "north"); n->place() = "room"; n->dynPlace() = nm("x"); return n; },
             {25, 0, 1, 4, 2}, {"north", "room", "x"}},
            {"close exit", [] { return named(N_CLOSE_EXIT, "north"); }, {26, 0}, {"north"}},
            {"provoke", [] { return named(N_PROVOKE, "wolf"); }, {14, 0, 0}, {"wolf"}},
            {"provoke member", [] { return named(N_PROVOKE, "wolf", num(1)); }, Bytes{27, 0}.num(1), {"wolf"}},
            {"equip sword", [] { return named(N_EQUIP, "sword"); }, {32, 0, 0, 0}, {"sword"}},
            {"equip item(e)", [] { return named(N_EQUIP, "item", nullptr, nm("e")); }, {32, 0, 4, 1, 0}, {"item", "e"}},
            {"unequip sword[1]", [] { return named(N_UNEQUIP, "sword", num(1)); }, Bytes{33, 0, 0}.num(1), {"sword"}},
            {"board car", [] { return named(N_BOARD, "car"); }, {50, 0, 0}, {"car"}},
            {"board ferry[1]", [] { return named(N_BOARD, "ferry", num(1)); }, Bytes{51, 0}.num(1), {"ferry"}},
        },
        bcStmt);
}

// Only writes to score or maxscore set sawScoreWrite, even with a subscript; hp, maxhp, heal and
// hurt set sawHpChange. A similar name such as scores, or a let named hp, sets neither.
TEST(EmitCode, NotesScoreAndHpChanges) {
    struct Case {
        Node* stmt;
        bool score, hp;
    };
    auto set = [](const char* name, Node* sub = nullptr) {
        Node* n = named(N_SET, name);
        n->b = sub;
        n->a = num(1);
        return n;
    };
    const Case cases[] = {
        {set("score"), true, false},      {set("maxscore", num(1)), true, false}, {set("hp"), false, true},
        {set("maxhp"), false, true},      {mk(N_HEAL, num(1)), false, true},      {mk(N_HURT, num(1)), false, true},
        {set("scores"), false, false},    {named(N_LET, "hp"), false, false},
    };
    // Each statement gets its own Out, so a flag set by one case cannot carry into the next.
    for (const Case& c : cases) {
        Out out;
        bcStmt(out, c.stmt);
        // The kind and name are printed so a failing case can be told apart.
        EXPECT_EQ(out.sawScoreWrite, c.score) << c.stmt->kind << " " << c.stmt->name;
        EXPECT_EQ(out.sawHpChange, c.hp) << c.stmt->kind << " " << c.stmt->name;
    }
}

TEST(EmitCode, LongChainsThroughTheLastOperandDoNotRecurse) {
    // Chains nested through their last operand, written on a 64 KB stack: one level of
    // recursion per node would need far more than that.
    const int n = 50000;
    // Each chain nests through its last operand: n nots around a name, n ands with the chain on
    // the right, and n one-element lists around num(1).
    Node* nots = nm("x");
    for (int i = 0; i < n; i++) nots = mk(N_NOT, nots);
    Node* ands = nm("x");
    for (int i = 0; i < n; i++) ands = mk(N_AND, truth(true), ands);
    Node* lists = num(1);
    for (int i = 0; i < n; i++) lists = withItems(mk(N_LIST), {lists});
    Out out1, out2, out3;
    // All three encodings run on the small stack; their results are checked on the main thread
    // after the join.
    onSmallStack([&] {
        bcExpr(out1, nots);
        bcExpr(out2, ands);
        bcFlagLiteral(out3, lists);
    });
    // Each not adds one byte and the inner name two, giving n + 2; data[n] is the first byte of
    // that name. ASSERT stops the test before indexing if the size is off.
    ASSERT_EQ(out1.buf.data.size(), static_cast<size_t>(n) + 2);
    EXPECT_EQ(out1.buf.data[0], 5);
    EXPECT_EQ(out1.buf.data[n], 4);
    // Each and adds its own byte plus truth(true) in two, giving 3n, plus the final name's two
    // bytes.
    EXPECT_EQ(out2.buf.data.size(), static_cast<size_t>(n) * 3 + 2);
    // Each list level adds two bytes, and the innermost num(1) accounts for the remaining 9.
    EXPECT_EQ(out3.buf.data.size(), static_cast<size_t>(n) * 2 + 9);
}

TEST(EmitCode, NodeWithoutAnEncodingIsAnInternalError) {
    struct Case {
        bool expr;
        Node* node;
        const char* message;
    };
    // The second and fourth cases show the error raised from a nested node: an operand inside an
    // and, and a block placed directly in an if body.
    const Case cases[] = {
        {true, named(N_MEANS, "lamp"), "queltac: internal error: expression node type 52 has no bytecode\n"},
        {true, mk(N_AND, nm("x"), mk(N_MEMBER)), "queltac: internal error: expression node type 114 has no bytecode\n"},
        {false, num(1), "queltac: internal error: statement node type 26 has no bytecode\n"},
        {false, mk(N_IF, nm("c"), block({block({})})), "queltac: internal error: statement node type 9 has no bytecode\n"},
    };
    for (const Case& c : cases) {
        // Output is captured per case so each message can be compared on its own.
        std::FILE* capture = std::tmpfile();
        ASSERT_NE(capture, nullptr);
        diagSetStream(capture);
        // -1 makes the status check fail when no CompileExit is thrown.
        int status = -1;
        try {
            Out out;
            if (c.expr)
                bcExpr(out, c.node);
            else
                bcStmt(out, c.node);
        } catch (const CompileExit& e) {
            status = e.status;
        }
        // The stream is set back to stderr whether or not the encoder threw, and before the
        // capture is read.
        diagSetStream(stderr);
        std::rewind(capture);
        // The zeroed buffer reads at most 255 bytes, and only the got bytes read are compared.
        char text[256] = {};
        size_t got = std::fread(text, 1, sizeof text - 1, capture);
        std::fclose(capture);
        EXPECT_EQ(status, 2);
        EXPECT_EQ(std::string(text, got), c.message);
    }
}
