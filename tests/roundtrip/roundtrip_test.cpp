// Games compiled by queltac and loaded by the reader: every declaration, expression and
// statement form arrives with the fields the source gave it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/format.h"
#include "tests/player/dump.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

// Declares something of every kind, for the code below to refer to.
const char* kBase = R"QUELTA(
title: "Round Trip"
start: hall
intro: opening
seed: 7

player {
  hp: 12
  maxhp: 15
  attack: 2
  score: 1
}

status { turns: false hp: false }

stat luck { max: 10 label: "Luck" }
stat wits { start: 3 }

enum mood { calm, angry = 5 }
record hero { hp = 10 name = "Ann" tags = [1, 2] }

flag n = 0
flag r = 1.5
flag words = "hi"
flag on = true
flag row[3] = 0
flag grid[2][3] = [1, "a"]
flag seen[]
flag lst = [1, 2]
flag table[][]
flag party[] of hero
flag champ of hero

scene opening {
  "Once upon a time."
  "The end."
}

group keys { key, lamp }

proc helper(a, b of hero) {
  return a
}

verb dance {
  aliases: "jig", "hop"
  free: noun_is(key)
  print "You dance."
}

room hall "The Hall" {
  description: "A hall."
  description when n > 1: "A busy hall."
  dark if not on
  exit north -> cellar if has(key) else "Locked."
  exit west -> { goto cellar }
  exit east -> room(words) else { print "no" }
  item coin
  item key
  item coin
  npc guard "a guard" {
    dialogue: "Halt."
  }
  npc sage
  enemy rat "a rat" { hp: 3 on attack { refuse the blow does not land } }
  vehicle cart "a cart" {
    description: "A cart."
  }
  on enter { print "in" }
}

room cellar "The Cellar" {
  description: "Dark."
  exit up -> hall
}

question riddle "A Riddle" {
  description: "Speak."
  on answer { goto hall }
}

region house { hall, cellar
  on enter { print "home" }
}

item key "a key" {
  aliases: "key", "brass key"
  examine: "Brass."
}
item coin "a coin" { count: 3 plural: "coins" }
item lamp "a lamp" {
  open: true
  contains: gem
  opens if n > 0 else "Stuck."
  on take { print "took" }
}
item gem "a gem" { }
item sword "a sword" { weapon: true damage: 4 takes if true else "No." }

npc sage "a sage" {
  topic "hello", "hi" suggest when n == 0 { print "Hello." }
  otherwise { print "Hm." }
}

enemy wolf[3] "a wolf" { hp: 4 + member attack: 2 }

npc monk[2] "a monk" { dialogue: "Om." }

vehicle bus "a bus" {
  description: "A bus."
  item coin
  npc driver "the driver" { dialogue: "Fares!" }
  enemy thief "a thief" { hp: 2 }
}

vehicle van[2] "a van" { description: "A van." }

vehicle ferry "a ferry" {
  description: "A ferry."
  steer: "sail"
  room deck "The Deck" {
    description: "Planks."
    controls: true
    reaches out if n > 0 else "Too far."
    sees out if true
    npc captain "the captain" { dialogue: "Aye." }
    enemy pirate "a pirate" { hp: 5 }
  }
  entry: deck
}
)QUELTA";

struct CodeCase {
    const char* source;
    const char* dump;
};

// Each expression as `let v = <expression>`, in a proc of its own.
const CodeCase kExprs[] = {
        {R"(5)", "1{#5}"},
        {R"(-3)", "1{#-3}"},
        {R"(2.5)", "88{#2.5}"},
        {R"(1e3)", "88{#1000}"},
        {R"("txt")", "2{'txt'}"},
        {R"(true)", "3{t=1}"},
        {R"(false)", "3{}"},
        {R"(n)", "4{'n'}"},
        {R"(not on)", "5{a=4{'on'}}"},
        {R"(on and on)", "6{a=4{'on'} b=4{'on'}}"},
        {R"(on or on)", "7{a=4{'on'} b=4{'on'}}"},
        {R"(carrying key)", "8{'key'}"},
        {R"(has(key))", "8{'key'}"},
        {R"(has(item(words)))", "8{'item' arg=4{'words'}}"},
        {R"(has(keys[1]))", "35{'keys' a=1{#1}}"},
        {R"(here(key))", "9{'key'}"},
        {R"(here(keys[0]))", "36{'keys' a=1{#0}}"},
        {R"(alive(rat))", "10{'rat'}"},
        {R"(rat is alive)", "10{'rat'}"},
        {R"(rat is dead)", "5{a=10{'rat'}}"},
        {R"(alive(wolf[1]))", "27{'wolf' a=1{#1}}"},
        {R"(ehp(rat))", "11{'rat'}"},
        {R"(ehp(wolf[2]))", "28{'wolf' a=1{#2}}"},
        {R"(maxehp(rat))", "85{'rat'}"},
        {R"(maxehp(wolf[0]))", "86{'wolf' a=1{#0}}"},
        {R"(if on then 1 else 2)", "12{a=4{'on'} b=1{#1} c=1{#2}}"},
        {R"(n + 1 * 2)", "13{a=4{'n'} b=13{op=8 a=1{#1} b=1{#2}}}"},
        {R"(n - 1 - 2)", "13{op=7 a=13{op=7 a=4{'n'} b=1{#1}} b=1{#2}}"},
        {R"(n == 1)", "13{op=1 a=4{'n'} b=1{#1}}"},
        {R"(n != 1)", "13{op=2 a=4{'n'} b=1{#1}}"},
        {R"(n < 1)", "13{op=3 a=4{'n'} b=1{#1}}"},
        {R"(n > 1)", "13{op=4 a=4{'n'} b=1{#1}}"},
        {R"(n <= 1)", "13{op=5 a=4{'n'} b=1{#1}}"},
        {R"(n >= 1)", "13{op=6 a=4{'n'} b=1{#1}}"},
        {R"(n / 2)", "13{op=9 a=4{'n'} b=1{#2}}"},
        {R"(n % 2)", "13{op=10 a=4{'n'} b=1{#2}}"},
        {R"(isopen(lamp))", "14{'lamp'}"},
        {R"(lamp is open)", "14{'lamp'}"},
        {R"(lamp is shut)", "5{a=14{'lamp'}}"},
        {R"(isopen(keys[1]))", "37{'keys' a=1{#1}}"},
        {R"(random(6))", "15{b=1{#6}}"},
        {R"(random(1, 6))", "15{a=1{#1} b=1{#6}}"},
        {R"(random())", "82{}"},
        {R"(chance(50))", "16{a=1{#50}}"},
        {R"(oneof("a", "b", "c"))", "17{items=[2{'a'},2{'b'},2{'c'}]}"},
        {R"(noun_is(key))", "18{'key'}"},
        {R"(other_is(key))", "19{'key'}"},
        {R"(noun_is(keys[0]))", "38{'keys' a=1{#0}}"},
        {R"(other_is(keys[0]))", "39{'keys' a=1{#0}}"},
        {R"(noun means key)", "18{'key'}"},
        {R"(other means sage)", "23{'sage'}"},
        {R"(noun means rat)", "61{'rat'}"},
        {R"(npchere(sage))", "20{'sage'}"},
        {R"(npchere(monk[1]))", "29{'monk' a=1{#1}}"},
        {R"(npcin(sage, hall))", "21{'sage' a=2{'hall'}}"},
        {R"(sage is in cellar)", "21{'sage' a=2{'cellar'}}"},
        {R"(npcin(monk[0], hall))", "30{'monk' a=1{#0} b=2{'hall'}}"},
        {R"(npcin(sage, room(words)))", "21{'sage' a=2{'room'} pa=4{'words'}}"},
        {R"(noun_is_npc(sage))", "22{'sage'}"},
        {R"(other_is_npc(sage))", "23{'sage'}"},
        {R"(noun_is_npc(monk[1]))", "31{'monk' a=1{#1}}"},
        {R"(other_is_npc(monk[1]))", "32{'monk' a=1{#1}}"},
        {R"(noun_is_enemy(rat))", "61{'rat'}"},
        {R"(other_is_enemy(rat))", "62{'rat'}"},
        {R"(noun_is_enemy(wolf[1]))", "63{'wolf' a=1{#1}}"},
        {R"(other_is_enemy(wolf[1]))", "64{'wolf' a=1{#1}}"},
        {R"(tonumber("3"))", "24{a=2{'3'}}"},
        {R"(isnumber(words))", "25{a=4{'words'}}"},
        {R"(words is a number)", "25{a=4{'words'}}"},
        {R"(words is not a number)", "5{a=25{a=4{'words'}}}"},
        {R"(isint(n))", "83{a=4{'n'}}"},
        {R"(n is an int)", "83{a=4{'n'}}"},
        {R"(row[1])", "26{'row' a=1{#1}}"},
        {R"(row[1][0])", "78{'' a=26{'row' a=1{#1}} b=1{#0}}"},
        {R"(grid[0][1])", "79{'grid' a=1{#0} b=1{#1}}"},
        {R"(party[0].name)", "78{'party' a=26{'party' a=1{#0}} b=1{#1}}"},
        {R"(count(coin))", "33{'coin'}"},
        {R"(count_here(coin))", "34{'coin'}"},
        {R"(count(keys[0]))", "40{'keys' a=1{#0}}"},
        {R"(count_here(keys[0]))", "41{'keys' a=1{#0}}"},
        {R"(flag(words))", "42{a=4{'words'}}"},
        {R"(flag("row")[1])", "54{a=2{'row'} b=1{#1}}"},
        {R"(flag("grid")[0][1])", "80{a=2{'grid'} b=1{#0} c=1{#1}}"},
        {R"(has_flag("n"))", "43{a=2{'n'}}"},
        {R"(there is a flag called "n")", "43{a=2{'n'}}"},
        {R"(there is no flag called "n")", "5{a=43{a=2{'n'}}}"},
        {R"(abs(n))", "44{a=4{'n'}}"},
        {R"(round(r))", "44{op=1 a=4{'r'}}"},
        {R"(floor(r))", "44{op=2 a=4{'r'}}"},
        {R"(ceil(r))", "44{op=3 a=4{'r'}}"},
        {R"(trunc(r))", "44{op=4 a=4{'r'}}"},
        {R"(sqrt(n))", "44{op=5 a=4{'n'}}"},
        {R"(min(n, 1))", "45{a=4{'n'} b=1{#1}}"},
        {R"(max(n, 1))", "45{op=1 a=4{'n'} b=1{#1}}"},
        {R"(pow(n, 2))", "45{op=2 a=4{'n'} b=1{#2}}"},
        {R"(length(words))", "46{a=4{'words'}}"},
        {R"(upper(words))", "46{op=1 a=4{'words'}}"},
        {R"(lower(words))", "46{op=2 a=4{'words'}}"},
        {R"(trim(words))", "46{op=3 a=4{'words'}}"},
        {R"(padright(words, 5))", "89{a=4{'words'} b=1{#5}}"},
        {R"(padleft(words, 5))", "89{op=1 a=4{'words'} b=1{#5}}"},
        {R"(contains(words, "h"))", "47{a=4{'words'} b=2{'h'}}"},
        {R"(words contains "h")", "47{a=4{'words'} b=2{'h'}}"},
        {R"(substr(words, 0, 1))", "48{a=4{'words'} b=1{#0} c=1{#1}}"},
        {R"(replace(words, "h", "j"))", "77{a=4{'words'} b=2{'h'} c=2{'j'}}"},
        {R"(split(words, ","))", "73{a=4{'words'} b=2{','}}"},
        {R"(join(lst, ","))", "74{a=4{'lst'} b=2{','}}"},
        {R"(at(lst, 0))", "75{a=4{'lst'} b=1{#0}}"},
        {R"(append(lst, 1))", "76{a=4{'lst'} b=1{#1}}"},
        {R"([1, "a"])", "71{items=[1{#1},2{'a'}]}"},
        {R"([])", "71{}"},
        {R"(1 in lst)", "72{a=1{#1} b=4{'lst'}}"},
        {R"(n in (1, 2, 3))", "7{a=7{a=13{op=1 a=4{'n'} b=1{#1}} b=13{op=1 a=4{'n'} b=1{#2}}} b=13{op=1 a=4{'n'} b=1{#3}}}"},
        {R"(equipped(sword))", "49{'sword'}"},
        {R"(sword is equipped)", "49{'sword'}"},
        {R"(roomof(rat))", "50{'rat'}"},
        {R"(roomof(wolf[1]))", "50{'wolf' a=1{#1}}"},
        {R"(member_here(wolf))", "51{'wolf'}"},
        {R"(key is here)", "52{'key'}"},
        {R"(helper(1, champ))", "53{'helper' items=[1{#1},4{'champ'}]}"},
        {R"(exitcount(hall))", "55{'hall'}"},
        {R"(exitcount(room(words)))", "55{'room' arg=4{'words'}}"},
        {R"(exitcount(playerroom))", "55{'room' arg=4{'playerroom'}}"},
        {R"(exitcount(ferry.deck))", "55{'ferry.deck'}"},
        {R"(exitname(hall, 0))", "56{'hall' a=1{#0}}"},
        {R"(exitto(hall, 0))", "57{'hall' a=1{#0}}"},
        {R"(exitopen(hall, 0))", "58{'hall' a=1{#0}}"},
        {R"(north is passable from hall)", "58{'hall' a=2{'north'}}"},
        {R"(north is barred from hall)", "5{a=58{'hall' a=2{'north'}}}"},
        {R"(item(words).damage)", "59{'item' .damage arg=4{'words'}}"},
        {R"(enemy(words).hp)", "59{'enemy' .hp arg=4{'words'}}"},
        {R"(key.count)", "59{'key' .count}"},
        {R"(size(group(words)))", "60{a=4{'words'}}"},
        {R"(size(row))", "1{#3}"},
        {R"(rows(grid))", "1{#2}"},
        {R"(columns(grid))", "1{#3}"},
        {R"(itemcount(hall))", "65{'hall'}"},
        {R"(itemname(hall, 0))", "66{'hall' a=1{#0}}"},
        {R"(npccount(hall))", "67{'hall'}"},
        {R"(npcname(hall, 0))", "68{'hall' a=1{#0}}"},
        {R"(enemycount(hall))", "69{'hall'}"},
        {R"(enemyname(hall, 0))", "70{'hall' a=1{#0}}"},
        {R"(regionof(hall))", "84{'hall'}"},
        {R"(roomtitle(hall))", "87{'hall'}"},
        {R"(roomtitle(exitto(hall, 0)))", "87{'room' arg=57{'hall' a=1{#0}}}"},
        {R"(aboard(cart))", "13{op=1 a=4{'playervehicle'} b=2{'cart'}}"},
        {R"(aboard(van[1]))", "13{op=1 a=4{'playervehicle'} b=2{'van#1'}}"},
        {R"(size(seen))", "81{'seen'}"},
        {R"(rows(table))", "81{'table' op=1}"},
        {R"(columns(table))", "81{'table' op=2}"},
};

// Each statement alone in a proc of its own.
const CodeCase kStmts[] = {
        {R"(set n = 1)", "S1{'n' v=1{#1}}"},
        {R"(print "x")", "S2{v=2{'x'}}"},
        {R"(if on { print "a" } else if n > 1 { print "b" } else { print "c" })", "S3{v=4{'on'} body=[S2{v=2{'a'}}] else=[S3{v=13{op=4 a=4{'n'} b=1{#1}} body=[S2{v=2{'b'}}] else=[S2{v=2{'c'}}]}]}"},
        {R"(spawn key in room)", "S4{'key' notinv}"},
        {R"(spawn key in inventory)", "S4{'key'}"},
        {R"(spawn key in cellar)", "S4{'key' notinv @'cellar'}"},
        {R"(spawn sage in vehicle)", "S4{'sage' veh notinv}"},
        {R"(spawn rat in room(words))", "S4{'rat' notinv @'room' pa=4{'words'}}"},
        {R"(remove key from room)", "S5{'key' notinv}"},
        {R"(remove all coin from inventory)", "S5{'coin' mode=1}"},
        {R"(goto cellar)", "S6{'cellar'}"},
        {R"(go to room(words))", "S6{'room' pa=4{'words'}}"},
        {R"(goto group(words)[1])", "S6{'group' nth=1{#1} pa=4{'words'}}"},
        {R"(finish "the end")", "S7{v=2{'the end'}}"},
        {R"(heal 1)", "S8{v=1{#1}}"},
        {R"(hurt 2)", "S9{v=1{#2}}"},
        {R"(play opening)", "S10{'opening'}"},
        {R"(move key to inventory)", "S11{'key' w=1 @''}"},
        {R"(move key to cellar)", "S11{'key' w=2 @'cellar'}"},
        {R"(move sage to hall)", "S11{'sage' w=2 @'hall'}"},
        {R"(move cart to roomof(rat))", "S11{'cart' w=2 @'room' pa=50{'rat'}}"},
        {R"(do helper(1, champ))", "S12{'helper' args=[1{#1},4{'champ'}]}"},
        {R"(repeat 3 { print "r" })", "S13{v=1{#3} body=[S2{v=2{'r'}}]}"},
        {R"(provoke rat)", "S14{'rat'}"},
        {R"(make rat attack)", "S14{'rat'}"},
        {R"(set row[1] = 2)", "S15{'row' v=1{#2} i1=1{#1}}"},
        {R"(spawn wolf[1] in hall)", "S16{'wolf' notinv @'hall' nth=1{#1}}"},
        {R"(remove wolf[1] from room)", "S17{'wolf' notinv nth=1{#1}}"},
        {R"(move wolf[1] to cellar)", "S18{'wolf' w=2 @'cellar' nth=1{#1}}"},
        {R"(set count(coin) = 2)", "S19{'coin' v=1{#2}}"},
        {R"(set count_here(coin) = 1)", "S20{'coin' v=1{#1}}"},
        {R"(set count(keys[0]) = 1)", "S21{'keys' v=1{#1} i1=1{#0}}"},
        {R"(set count_here(keys[0]) = 1)", "S22{'keys' v=1{#1} i1=1{#0}}"},
        {R"(set flag(words) = 1)", "S23{v=1{#1} i1=4{'words'}}"},
        {R"(let x = 1)", "S24{'x' v=1{#1}}"},
        {R"(let h of hero)", "S24{'h' v=71{items=[1{#10},2{'Ann'},71{items=[1{#1},1{#2}]}]}}"},
        {R"(open exit north -> cellar)", "S25{'north' @'cellar'}"},
        {R"(close exit north)", "S26{'north'}"},
        {R"(provoke wolf[1])", "S27{'wolf' nth=1{#1}}"},
        {R"(set ehp(rat) = 1)", "S28{'rat' v=1{#1}}"},
        {R"(set ehp(wolf[0]) = 1)", "S29{'wolf' v=1{#1} i1=1{#0}}"},
        {R"(return)", "S30{}"},
        {R"(equip sword)", "S32{'sword'}"},
        {R"(unequip sword)", "S33{'sword'}"},
        {R"(set item(words).damage = 1)", "S34{'item' .damage v=1{#1} arg=4{'words'}}"},
        {R"(set enemy(words).hp = 2)", "S34{'enemy' .hp v=1{#2} arg=4{'words'}}"},
        {R"(set key.count = 1)", "S34{'key' .count v=1{#1}}"},
        {R"(set party[0].name = "Bo")", "S43{'party' v=2{'Bo'} subs=[1{#0},1{#1}]}"},
        {R"(set champ.hp = 3)", "S43{'champ' v=1{#3} subs=[1{#0}]}"},
        {R"(remove all from room)", "S35{notinv}"},
        {R"(shuffle seen)", "S37{'seen'}"},
        {R"(pass)", "S38{}"},
        {R"(pass 2)", "S38{v=1{#2}}"},
        {R"(set grid[0][1] = 1)", "S39{'grid' v=1{#1} i1=1{#0} i2=1{#1}}"},
        {R"(grow seen)", "S41{'seen'}"},
        {R"(show "take" in help)", "S42{mode=1 v=2{'take'}}"},
        {R"(hide (words) from help)", "S42{v=4{'words'}}"},
        {R"(set grid[0][1][0] = 5)", "S43{'grid' v=1{#5} subs=[1{#0},1{#1},1{#0}]}"},
        {R"(set flag("row")[1] = 2)", "S44{v=1{#2} arg=2{'row'} subs=[1{#1}]}"},
        {R"(while n < 3 { set n = n + 1 })", "S45{v=13{op=3 a=4{'n'} b=1{#3}} body=[S1{'n' v=13{a=4{'n'} b=1{#1}}}]}"},
        {R"(while on { break })", "S45{v=4{'on'} body=[S46{}]}"},
        {R"(while on { continue })", "S45{v=4{'on'} body=[S47{}]}"},
        {R"(set maxehp(rat) = 3)", "S48{'rat' v=1{#3}}"},
        {R"(set maxehp(wolf[1]) = 3)", "S49{'wolf' v=1{#3} i1=1{#1}}"},
        {R"(board cart)", "S50{'cart'}"},
        {R"(board van[1])", "S51{'van' i1=1{#1}}"},
        {R"(disembark)", "S52{}"},
        {R"(sort seen)", "S53{'seen' @''}"},
        {R"(sort seen by row)", "S53{'seen' @'row'}"},
        {R"(reset turn)", "S54{}"},
        {R"(reset elapsed)", "S55{}"},
};

void exprTags(const Expr* e, std::set<int>& tags) {
    if (!e) return;
    tags.insert(e->kind);
    for (const Expr* sub : {e->a, e->b, e->c, e->arg, e->placeArg}) exprTags(sub, tags);
    for (const Expr* sub : e->items) exprTags(sub, tags);
}

void stmtTags(const std::vector<Stmt*>& stmts, std::set<int>& stmtSeen, std::set<int>& exprSeen) {
    for (const Stmt* s : stmts) {
        stmtSeen.insert(s->kind);
        for (const Expr* e : {s->value, s->index1, s->index2, s->nth, s->arg, s->placeArg})
            exprTags(e, exprSeen);
        for (const Expr* e : s->args) exprTags(e, exprSeen);
        for (const Expr* e : s->subs) exprTags(e, exprSeen);
        stmtTags(s->body, stmtSeen, exprSeen);
        stmtTags(s->elseBody, stmtSeen, exprSeen);
    }
}

const Proc* procNamed(const Game& g, const std::string& name) {
    for (const Proc& p : g.procs)
        if (name == p.name) return &p;
    return nullptr;
}

std::string text(const Expr* e) { return e && e->kind == 2 ? e->name : "-"; }

// The name of the i-th generated proc.
std::string nth(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

// One proc per case: proc <prefix><i> { <before><case> }.
std::string procs(const CodeCase* cases, size_t n, const char* prefix, const char* before) {
    std::string out = kBase;
    for (size_t i = 0; i < n; i++) {
        out.append("proc ").append(nth(prefix, static_cast<int>(i))).append(" {\n  ").append(before);
        out.append(cases[i].source).append("\n}\n");
    }
    return out;
}

}  // namespace

TEST(RoundTrip, EveryExpressionForm) {
    std::string error;
    GamePtr g = compileAndLoad(procs(kExprs, std::size(kExprs), "e", "let v = "), &error);
    ASSERT_TRUE(g) << error;
    std::set<int> tags, stmtSeen;
    int i = 0;
    for (const CodeCase& c : kExprs) {
        const Proc* p = procNamed(*g, nth("e", i++));
        ASSERT_TRUE(p && p->body.stmts.size() == 1) << c.source;
        EXPECT_EQ(dumpExpr(p->body.stmts[0]->value), c.dump) << c.source;
        stmtTags(p->body.stmts, stmtSeen, tags);
    }
    for (int tag = 1; tag < qfmt::E_TAG_LIMIT; tag++) EXPECT_TRUE(tags.count(tag)) << "expression tag " << tag;
}

TEST(RoundTrip, EveryStatementForm) {
    std::string error;
    GamePtr g = compileAndLoad(procs(kStmts, std::size(kStmts), "s", ""), &error);
    ASSERT_TRUE(g) << error;
    std::set<int> tags, exprSeen;
    int i = 0;
    for (const CodeCase& c : kStmts) {
        const Proc* p = procNamed(*g, nth("s", i++));
        ASSERT_TRUE(p) << c.source;
        EXPECT_EQ(dumpStmts(p->body.stmts), std::string("[") + c.dump + "]") << c.source;
        stmtTags(p->body.stmts, tags, exprSeen);
    }
    // refuse and "the blow does not land" live in the rat's on attack block.
    const Enemy* rat = findEnemy(g.get(), "rat");
    ASSERT_TRUE(rat);
    EXPECT_EQ(dumpBlock(rat->onAttack), "[S36{},S36{}]");
    stmtTags(rat->onAttack.stmts, tags, exprSeen);
    // Tags 31 and 40 are read but never written.
    for (int tag = 1; tag < qfmt::S_TAG_LIMIT; tag++) {
        if (tag == qfmt::S_SET_FLAGREF1 || tag == qfmt::S_SET_FLAGREF2) continue;
        EXPECT_TRUE(tags.count(tag)) << "statement tag " << tag;
    }
}

TEST(RoundTrip, Declarations) {
    std::string error;
    GamePtr g = compileAndLoad(kBase, &error);
    ASSERT_TRUE(g) << error;
    using Names = std::vector<std::string>;
    auto names = [](const StrVec& v) { return v.items; };

    EXPECT_STREQ(g->title, "Round Trip");
    EXPECT_STREQ(g->pool[0], "Round Trip");
    EXPECT_STREQ(g->startRoom, "hall");
    EXPECT_STREQ(g->introScene, "opening");
    EXPECT_EQ(g->seed, 7);
    // hp 12 of 15, attack 2, and defense 0 because the block leaves it out.
    EXPECT_EQ(g->hasPlayer, 1);
    EXPECT_EQ(g->hp, 12);
    EXPECT_EQ(g->maxHp, 15);
    EXPECT_EQ(g->attack, 2);
    EXPECT_EQ(g->defense, 0);
    EXPECT_EQ(g->hasScore, 1);
    EXPECT_EQ(g->score, 1);
    EXPECT_EQ(g->maxScore, 0);
    uint32_t want = qfmt::FEAT_HIDE_TURNS | qfmt::FEAT_HIDE_HP | qfmt::FEAT_VEHICLES | qfmt::FEAT_SCORE |
                    qfmt::FEAT_SUGGEST | qfmt::FEAT_CONTAINER | qfmt::FEAT_PEOPLE | qfmt::FEAT_ENEMIES;
    EXPECT_EQ(g->features & want, want);
    EXPECT_EQ(g->features & qfmt::FEAT_NO_EXITS, 0u);

    ASSERT_EQ(g->stats.size(), 2u);
    EXPECT_EQ(g->stats[0].start, 10);  // start taken from max
    EXPECT_EQ(text(g->stats[0].label), "Luck");
    EXPECT_EQ(g->stats[1].max, 0);
    EXPECT_EQ(g->stats[1].start, 3);
    EXPECT_EQ(g->scenes.at(0).lines.size(), 2u);

    // Flags: shape, slots, columns and starting value as declared.
    struct FlagCase {
        const char* name;
        int shape, slots, columns;
        ValueKind kind;
        int isReal, listCount;
    } flags[] = {
        {"n", 0, 1, 0, V_NUM, 0, 0},       {"r", 0, 1, 0, V_NUM, 1, 0},
        {"words", 0, 1, 0, V_STR, 0, 0},   {"on", 0, 1, 0, V_BOOL, 0, 0},
        {"row", 1, 3, 0, V_NUM, 0, 0},     {"grid", 2, 6, 3, V_LIST, 0, 2},
        {"seen", 3, 0, 0, V_NUM, 0, 0},    {"lst", 0, 1, 0, V_LIST, 0, 2},
        {"table", 4, 0, 0, V_NUM, 0, 0},   {"party", 3, 0, 0, V_LIST, 0, 3},
        {"champ", 0, 1, 0, V_LIST, 0, 3},
    };
    ASSERT_EQ(g->flags.size(), std::size(flags));
    for (size_t i = 0; i < std::size(flags); i++) {
        const Flag& f = g->flags[i];
        const FlagCase& c = flags[i];
        EXPECT_STREQ(f.name, c.name);
        EXPECT_EQ(f.shape, c.shape) << c.name;
        EXPECT_EQ(f.slotCount, c.slots) << c.name;
        EXPECT_EQ(f.columns, c.columns) << c.name;
        EXPECT_EQ(f.initial.kind(), c.kind) << c.name;
        EXPECT_EQ(f.initial.isReal(), c.isReal) << c.name;
        EXPECT_EQ(vlist_count(f.initial), c.listCount) << c.name;
        EXPECT_EQ(f.slots.size(), static_cast<size_t>(c.slots)) << c.name;
    }
    // A record flag starts as the list of the record's field values.
    const Value& hero = g->flags[9].initial;
    EXPECT_EQ(hero.items()[1].str(), "Ann");
    EXPECT_EQ(vlist_count(hero.items()[2]), 2);

    ASSERT_EQ(g->groups.size(), 4u);
    EXPECT_EQ(names(g->groups[0].members), (Names{"key", "lamp"}));
    EXPECT_STREQ(g->groups[1].name, "wolf");
    EXPECT_EQ(names(g->groups[1].members), (Names{"wolf#0", "wolf#1", "wolf#2"}));
    EXPECT_EQ(names(g->groups[3].members), (Names{"van#0", "van#1"}));
    EXPECT_EQ(names(g->procs.at(0).params), (Names{"a", "b"}));
    const Verb& dance = g->verbs.at(0);
    EXPECT_EQ(names(dance.words), (Names{"jig", "hop"}));
    EXPECT_EQ(dumpExpr(dance.free), "18{'key'}");
    EXPECT_EQ(dumpBlock(dance.body), "[S2{v=2{'You dance.'}}]");

    // Rooms, the question, and the hull room hoisted with its vehicle's name.
    ASSERT_EQ(g->rooms.size(), 4u);
    const Room& hall = g->rooms[0];
    EXPECT_EQ(text(hall.description), "A hall.");
    EXPECT_EQ(dumpExpr(hall.darkIf), "5{a=4{'on'}}");
    EXPECT_EQ(text(hall.whenTexts.at(0).text), "A busy hall.");
    ASSERT_EQ(hall.exits.size(), 3u);
    EXPECT_STREQ(hall.exits[0].direction, "north");
    EXPECT_STREQ(hall.exits[0].target, "cellar");
    EXPECT_EQ(dumpExpr(hall.exits[0].guard), "8{'key'}");
    EXPECT_EQ(text(hall.exits[0].refusal), "Locked.");
    EXPECT_STREQ(hall.exits[1].target, "");
    EXPECT_EQ(dumpBlock(hall.exits[1].goBlock), "[S6{'cellar'}]");
    EXPECT_STREQ(hall.exits[2].target, "room");
    EXPECT_EQ(dumpExpr(hall.exits[2].targetArg), "4{'words'}");
    EXPECT_EQ(dumpBlock(hall.exits[2].refusalBlock), "[S2{v=2{'no'}}]");
    EXPECT_EQ(names(hall.itemNames), (Names{"coin", "key"}));
    EXPECT_EQ(hall.itemCounts, (std::vector<int>{2, 1}));
    EXPECT_EQ(names(hall.npcNames), (Names{"sage"}));
    EXPECT_EQ(dumpBlock(hall.onEnter), "[S2{v=2{'in'}}]");
    EXPECT_EQ(hall.onExit.present, 0);
    EXPECT_STREQ(hall.hullOf, "");
    const Room& riddle = g->rooms[2];
    EXPECT_EQ(riddle.isQuestion, 1);
    EXPECT_EQ(riddle.hullOf, nullptr);
    EXPECT_EQ(dumpBlock(riddle.onAnswer), "[S6{'hall'}]");
    const Room& deck = g->rooms[3];
    EXPECT_STREQ(deck.name, "ferry.deck");
    EXPECT_STREQ(deck.hullOf, "ferry");
    EXPECT_EQ(deck.controls, 1);
    EXPECT_EQ(dumpExpr(deck.seesOutIf), "3{t=1}");
    EXPECT_EQ(text(deck.reachesOutElse), "Too far.");

    const Item* key = findItem(g.get(), "key");
    ASSERT_TRUE(key);
    EXPECT_EQ(text(key->aliases.at(1)), "brass key");
    EXPECT_EQ(text(key->examine), "Brass.");
    const Item* coin = findItem(g.get(), "coin");
    EXPECT_EQ(dumpExpr(coin->count), "1{#3}");
    EXPECT_EQ(text(coin->plural), "coins");
    const Item* lamp = findItem(g.get(), "lamp");
    EXPECT_EQ(lamp->open, 1);
    EXPECT_EQ(lamp->openable, 1);
    EXPECT_EQ(lamp->container, 1);
    EXPECT_EQ(names(lamp->contents), (Names{"gem"}));
    EXPECT_EQ(text(lamp->opensElse), "Stuck.");
    EXPECT_EQ(dumpBlock(lamp->onTake), "[S2{v=2{'took'}}]");
    EXPECT_EQ(lamp->onDrop.present, 0);
    const Item* sword = findItem(g.get(), "sword");
    EXPECT_EQ(sword->weapon, 1);
    EXPECT_EQ(dumpExpr(sword->damage), "1{#4}");
    EXPECT_EQ(dumpExpr(sword->takesIf), "3{t=1}");
    EXPECT_EQ(text(sword->takesElse), "No.");

    // People and creatures: inside rooms, at top level (series members included), inside
    // vehicles.
    Names npcs, enemies;
    for (const Npc* n : g->npcs) npcs.push_back(n->name);
    for (const Enemy* e : g->enemies) enemies.push_back(e->name);
    EXPECT_EQ(npcs, (Names{"guard", "captain", "sage", "monk#0", "monk#1", "driver"}));
    EXPECT_EQ(enemies, (Names{"rat", "pirate", "wolf#0", "wolf#1", "wolf#2", "thief"}));
    EXPECT_EQ(dumpExpr(findEnemy(g.get(), "wolf#2")->hp), "13{a=1{#4} b=1{#2}}");
    const Npc* sage = findNpc(g.get(), "sage");
    ASSERT_TRUE(sage);
    EXPECT_EQ(names(sage->topics.at(0).words), (Names{"hello", "hi"}));
    EXPECT_EQ(sage->topics[0].suggest, 1);
    EXPECT_EQ(dumpExpr(sage->topics[0].when), "13{op=1 a=4{'n'} b=1{#0}}");
    EXPECT_EQ(dumpBlock(sage->otherwise), "[S2{v=2{'Hm.'}}]");
    EXPECT_EQ(text(findNpc(g.get(), "guard")->dialogue), "Halt.");

    // Vehicles: the one parked in the hall is lifted out with parkedIn set.
    Names vehicles;
    for (const Vehicle& v : g->vehicles) vehicles.push_back(v.name);
    EXPECT_EQ(vehicles, (Names{"cart", "bus", "van#0", "van#1", "ferry"}));
    EXPECT_STREQ(g->vehicles[0].parkedIn, "hall");
    const Vehicle* bus = findVehicle(g.get(), "bus");
    EXPECT_STREQ(bus->parkedIn, "");
    EXPECT_STREQ(bus->entry, "");
    EXPECT_EQ(names(bus->itemNames), (Names{"coin"}));
    const Vehicle* ferry = findVehicle(g.get(), "ferry");
    EXPECT_STREQ(ferry->entry, "ferry.deck");
    EXPECT_EQ(text(ferry->steerWords.at(0)), "sail");

    EXPECT_EQ(names(g->regions.at(0).rooms), (Names{"hall", "cellar"}));
    EXPECT_STREQ(regionOfRoom(g.get(), "cellar"), "house");
    EXPECT_EQ(regionOfRoom(g.get(), "riddle"), nullptr);
}

TEST(RoundTrip, VerbsKnowWhetherTheyReadTheSecondNoun) {
    // A verb reads the second noun itself, through a chain of procs, or not at all.
    std::string error;
    GamePtr g = compileAndLoad(R"(
start: hall
room hall "Hall" { description: "A hall." }
item key "a key" { }
proc inner { if other_is(key) { print "yes" } }
proc outer { do inner }
proc plain { print "no" }
verb direct { if other == "x" { print "x" } }
verb chained { do outer }
verb apart { do plain }
verb freeOnly { free: other means key print "f" }
)", &error);
    ASSERT_TRUE(g) << error;
    std::vector<std::pair<std::string, int>> got;
    for (const Verb& v : g->verbs) got.emplace_back(v.name, v.usesOther);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"direct", 1}, {"chained", 1}, {"apart", 0}, {"freeOnly", 1}}));
}

TEST(RoundTrip, CompiledFileCutAnywhere) {
    Compiled c = compileSource(kBase);
    ASSERT_FALSE(c.bytes.empty()) << c.diagnostics;
    // The last four sections (score, stats, regions, vehicles) may be missing; cutting
    // anywhere else is a truncation.
    int loaded = 0;
    for (size_t n = 5; n < c.bytes.size(); n++) {
        GamePtr g(decodeGameOrNull(c.bytes.data(), n));
        if (g) {
            loaded++;
            continue;
        }
        std::string msg = decodeError();
        EXPECT_TRUE(msg == "truncated bytecode" || msg == "truncated string pool") << n << ": " << msg;
    }
    EXPECT_EQ(loaded, 4);
}
