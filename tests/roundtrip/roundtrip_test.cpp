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

// A snippet of Quelta source paired with the text the loaded game is expected to dump for it. One
// array of these drives both sides of a test: procs turns the snippets into source, and the test
// compares each dump.
struct CodeCase {
    // The snippet to paste into a proc body of its own. For kExprs it is written after "let v = ".
    // For kStmts it stands alone as the whole body.
    const char* source;
    // For expression cases, the expected dumpExpr text of the let's value. For statement cases,
    // the expected dumpStmts text without the surrounding brackets, which EveryStatementForm adds
    // before comparing.
    const char* dump;
};

// Each expression as `let v = <expression>`, in a proc of its own.
const CodeCase kExprs[] = {
        {R"(5)", "E_NUMBER{#5}"},
        {R"(-3)", "E_NUMBER{#-3}"},
        {R"(2.5)", "E_REAL{#2.5}"},
        {R"(1e3)", "E_REAL{#1000}"},
        {R"("txt")", "E_TEXT{'txt'}"},
        {R"(true)", "E_TRUTH{t=1}"},
        {R"(false)", "E_TRUTH{}"},
        {R"(n)", "E_NAME{'n'}"},
        {R"(not on)", "E_NOT{a=E_NAME{'on'}}"},
        {R"(on and on)", "E_AND{a=E_NAME{'on'} b=E_NAME{'on'}}"},
        {R"(on or on)", "E_OR{a=E_NAME{'on'} b=E_NAME{'on'}}"},
        {R"(carrying key)", "E_HAS{'key'}"},
        {R"(has(key))", "E_HAS{'key'}"},
        {R"(has(item(words)))", "E_HAS{'item' arg=E_NAME{'words'}}"},
        {R"(has(keys[1]))", "E_HAS_M{'keys' a=E_NUMBER{#1}}"},
        {R"(here(key))", "E_HERE{'key'}"},
        {R"(here(keys[0]))", "E_HERE_M{'keys' a=E_NUMBER{#0}}"},
        {R"(alive(rat))", "E_ALIVE{'rat'}"},
        {R"(rat is alive)", "E_ALIVE{'rat'}"},
        {R"(rat is dead)", "E_NOT{a=E_ALIVE{'rat'}}"},
        {R"(alive(wolf[1]))", "E_ALIVE_M{'wolf' a=E_NUMBER{#1}}"},
        {R"(ehp(rat))", "E_EHP{'rat'}"},
        {R"(ehp(wolf[2]))", "E_EHP_M{'wolf' a=E_NUMBER{#2}}"},
        {R"(maxehp(rat))", "E_MAXEHP{'rat'}"},
        {R"(maxehp(wolf[0]))", "E_MAXEHP_M{'wolf' a=E_NUMBER{#0}}"},
        {R"(if on then 1 else 2)", "E_IF{a=E_NAME{'on'} b=E_NUMBER{#1} c=E_NUMBER{#2}}"},
        {R"(n + 1 * 2)", "E_BINOP{a=E_NAME{'n'} b=E_BINOP{op=8 a=E_NUMBER{#1} b=E_NUMBER{#2}}}"},
        {R"(n - 1 - 2)", "E_BINOP{op=7 a=E_BINOP{op=7 a=E_NAME{'n'} b=E_NUMBER{#1}} b=E_NUMBER{#2}}"},
        {R"(n == 1)", "E_BINOP{op=1 a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(n != 1)", "E_BINOP{op=2 a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(n < 1)", "E_BINOP{op=3 a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(n > 1)", "E_BINOP{op=4 a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(n <= 1)", "E_BINOP{op=5 a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(n >= 1)", "E_BINOP{op=6 a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(n / 2)", "E_BINOP{op=9 a=E_NAME{'n'} b=E_NUMBER{#2}}"},
        {R"(n % 2)", "E_BINOP{op=10 a=E_NAME{'n'} b=E_NUMBER{#2}}"},
        {R"(isopen(lamp))", "E_ISOPEN{'lamp'}"},
        {R"(lamp is open)", "E_ISOPEN{'lamp'}"},
        {R"(lamp is shut)", "E_NOT{a=E_ISOPEN{'lamp'}}"},
        {R"(isopen(keys[1]))", "E_ISOPEN_M{'keys' a=E_NUMBER{#1}}"},
        {R"(random(6))", "E_RANDOM{b=E_NUMBER{#6}}"},
        {R"(random(1, 6))", "E_RANDOM{a=E_NUMBER{#1} b=E_NUMBER{#6}}"},
        {R"(random())", "E_RANDOM0{}"},
        {R"(chance(50))", "E_CHANCE{a=E_NUMBER{#50}}"},
        {R"(oneof("a", "b", "c"))", "E_ONEOF{items=[E_TEXT{'a'},E_TEXT{'b'},E_TEXT{'c'}]}"},
        {R"(noun_is(key))", "E_NOUN_IS{'key'}"},
        {R"(other_is(key))", "E_OTHER_IS{'key'}"},
        {R"(noun_is(keys[0]))", "E_NOUN_IS_M{'keys' a=E_NUMBER{#0}}"},
        {R"(other_is(keys[0]))", "E_OTHER_IS_M{'keys' a=E_NUMBER{#0}}"},
        {R"(noun means key)", "E_NOUN_IS{'key'}"},
        {R"(other means sage)", "E_OTHER_IS_NPC{'sage'}"},
        {R"(noun means rat)", "E_NOUN_IS_ENEMY{'rat'}"},
        {R"(npchere(sage))", "E_NPCHERE{'sage'}"},
        {R"(npchere(monk[1]))", "E_NPCHERE_M{'monk' a=E_NUMBER{#1}}"},
        {R"(npcin(sage, hall))", "E_NPCIN{'sage' a=E_TEXT{'hall'}}"},
        {R"(sage is in cellar)", "E_NPCIN{'sage' a=E_TEXT{'cellar'}}"},
        {R"(npcin(monk[0], hall))", "E_NPCIN_M{'monk' a=E_NUMBER{#0} b=E_TEXT{'hall'}}"},
        {R"(npcin(sage, room(words)))", "E_NPCIN{'sage' a=E_TEXT{'room'} pa=E_NAME{'words'}}"},
        {R"(noun_is_npc(sage))", "E_NOUN_IS_NPC{'sage'}"},
        {R"(other_is_npc(sage))", "E_OTHER_IS_NPC{'sage'}"},
        {R"(noun_is_npc(monk[1]))", "E_NOUN_IS_NPC_M{'monk' a=E_NUMBER{#1}}"},
        {R"(other_is_npc(monk[1]))", "E_OTHER_IS_NPC_M{'monk' a=E_NUMBER{#1}}"},
        {R"(noun_is_enemy(rat))", "E_NOUN_IS_ENEMY{'rat'}"},
        {R"(other_is_enemy(rat))", "E_OTHER_IS_ENEMY{'rat'}"},
        {R"(noun_is_enemy(wolf[1]))", "E_NOUN_IS_ENEMY_M{'wolf' a=E_NUMBER{#1}}"},
        {R"(other_is_enemy(wolf[1]))", "E_OTHER_IS_ENEMY_M{'wolf' a=E_NUMBER{#1}}"},
        {R"(tonumber("3"))", "E_TONUMBER{a=E_TEXT{'3'}}"},
        {R"(isnumber(words))", "E_ISNUMBER{a=E_NAME{'words'}}"},
        {R"(words is a number)", "E_ISNUMBER{a=E_NAME{'words'}}"},
        {R"(words is not a number)", "E_NOT{a=E_ISNUMBER{a=E_NAME{'words'}}}"},
        {R"(isint(n))", "E_ISINT{a=E_NAME{'n'}}"},
        {R"(n is an int)", "E_ISINT{a=E_NAME{'n'}}"},
        {R"(row[1])", "E_SUBSCRIPT{'row' a=E_NUMBER{#1}}"},
        {R"(row[1][0])", "E_INDEX{'' a=E_SUBSCRIPT{'row' a=E_NUMBER{#1}} b=E_NUMBER{#0}}"},
        {R"(grid[0][1])", "E_SUBSCRIPT2{'grid' a=E_NUMBER{#0} b=E_NUMBER{#1}}"},
        {R"(party[0].name)", "E_INDEX{'party' a=E_SUBSCRIPT{'party' a=E_NUMBER{#0}} b=E_NUMBER{#1}}"},
        {R"(count(coin))", "E_COUNT{'coin'}"},
        {R"(count_here(coin))", "E_COUNT_HERE{'coin'}"},
        {R"(count(keys[0]))", "E_COUNT_M{'keys' a=E_NUMBER{#0}}"},
        {R"(count_here(keys[0]))", "E_COUNT_HERE_M{'keys' a=E_NUMBER{#0}}"},
        {R"(flag(words))", "E_FLAGREF{a=E_NAME{'words'}}"},
        {R"(flag("row")[1])", "E_FLAGREF1{a=E_TEXT{'row'} b=E_NUMBER{#1}}"},
        {R"(flag("grid")[0][1])", "E_FLAGREF2{a=E_TEXT{'grid'} b=E_NUMBER{#0} c=E_NUMBER{#1}}"},
        {R"(has_flag("n"))", "E_HAS_FLAG{a=E_TEXT{'n'}}"},
        {R"(there is a flag called "n")", "E_HAS_FLAG{a=E_TEXT{'n'}}"},
        {R"(there is no flag called "n")", "E_NOT{a=E_HAS_FLAG{a=E_TEXT{'n'}}}"},
        {R"(abs(n))", "E_MATH1{a=E_NAME{'n'}}"},
        {R"(round(r))", "E_MATH1{op=1 a=E_NAME{'r'}}"},
        {R"(floor(r))", "E_MATH1{op=2 a=E_NAME{'r'}}"},
        {R"(ceil(r))", "E_MATH1{op=3 a=E_NAME{'r'}}"},
        {R"(trunc(r))", "E_MATH1{op=4 a=E_NAME{'r'}}"},
        {R"(sqrt(n))", "E_MATH1{op=5 a=E_NAME{'n'}}"},
        {R"(min(n, 1))", "E_MATH2{a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(max(n, 1))", "E_MATH2{op=1 a=E_NAME{'n'} b=E_NUMBER{#1}}"},
        {R"(pow(n, 2))", "E_MATH2{op=2 a=E_NAME{'n'} b=E_NUMBER{#2}}"},
        {R"(length(words))", "E_TEXT1{a=E_NAME{'words'}}"},
        {R"(upper(words))", "E_TEXT1{op=1 a=E_NAME{'words'}}"},
        {R"(lower(words))", "E_TEXT1{op=2 a=E_NAME{'words'}}"},
        {R"(trim(words))", "E_TEXT1{op=3 a=E_NAME{'words'}}"},
        {R"(padright(words, 5))", "E_PAD{a=E_NAME{'words'} b=E_NUMBER{#5}}"},
        {R"(padleft(words, 5))", "E_PAD{op=1 a=E_NAME{'words'} b=E_NUMBER{#5}}"},
        {R"(contains(words, "h"))", "E_CONTAINS{a=E_NAME{'words'} b=E_TEXT{'h'}}"},
        {R"(words contains "h")", "E_CONTAINS{a=E_NAME{'words'} b=E_TEXT{'h'}}"},
        {R"(substr(words, 0, 1))", "E_SUBSTR{a=E_NAME{'words'} b=E_NUMBER{#0} c=E_NUMBER{#1}}"},
        {R"(replace(words, "h", "j"))", "E_REPLACE{a=E_NAME{'words'} b=E_TEXT{'h'} c=E_TEXT{'j'}}"},
        {R"(split(words, ","))", "E_SPLIT{a=E_NAME{'words'} b=E_TEXT{','}}"},
        {R"(join(lst, ","))", "E_JOIN{a=E_NAME{'lst'} b=E_TEXT{','}}"},
        {R"(at(lst, 0))", "E_AT{a=E_NAME{'lst'} b=E_NUMBER{#0}}"},
        {R"(append(lst, 1))", "E_APPEND{a=E_NAME{'lst'} b=E_NUMBER{#1}}"},
        {R"([1, "a"])", "E_LIST{items=[E_NUMBER{#1},E_TEXT{'a'}]}"},
        {R"([])", "E_LIST{}"},
        {R"(1 in lst)", "E_IN{a=E_NUMBER{#1} b=E_NAME{'lst'}}"},
        {R"(n in (1, 2, 3))", "E_OR{a=E_OR{a=E_BINOP{op=1 a=E_NAME{'n'} b=E_NUMBER{#1}} b=E_BINOP{op=1 a=E_NAME{'n'} b=E_NUMBER{#2}}} b=E_BINOP{op=1 a=E_NAME{'n'} b=E_NUMBER{#3}}}"},
        {R"(equipped(sword))", "E_EQUIPPED{'sword'}"},
        {R"(sword is equipped)", "E_EQUIPPED{'sword'}"},
        {R"(roomof(rat))", "E_ROOMOF{'rat'}"},
        {R"(roomof(wolf[1]))", "E_ROOMOF{'wolf' a=E_NUMBER{#1}}"},
        {R"(member_here(wolf))", "E_MEMBER_HERE{'wolf'}"},
        {R"(key is here)", "E_IS_HERE{'key'}"},
        {R"(helper(1, champ))", "E_CALL{'helper' items=[E_NUMBER{#1},E_NAME{'champ'}]}"},
        {R"(exitcount(hall))", "E_EXITCOUNT{'hall'}"},
        {R"(exitcount(room(words)))", "E_EXITCOUNT{'room' arg=E_NAME{'words'}}"},
        {R"(exitcount(playerroom))", "E_EXITCOUNT{'room' arg=E_NAME{'playerroom'}}"},
        {R"(exitcount(ferry.deck))", "E_EXITCOUNT{'ferry.deck'}"},
        {R"(exitname(hall, 0))", "E_EXITNAME{'hall' a=E_NUMBER{#0}}"},
        {R"(exitto(hall, 0))", "E_EXITTO{'hall' a=E_NUMBER{#0}}"},
        {R"(exitopen(hall, 0))", "E_EXITOPEN{'hall' a=E_NUMBER{#0}}"},
        {R"(north is passable from hall)", "E_EXITOPEN{'hall' a=E_TEXT{'north'}}"},
        {R"(north is barred from hall)", "E_NOT{a=E_EXITOPEN{'hall' a=E_TEXT{'north'}}}"},
        {R"(item(words).damage)", "E_FIELD{'item' .damage arg=E_NAME{'words'}}"},
        {R"(enemy(words).hp)", "E_FIELD{'enemy' .hp arg=E_NAME{'words'}}"},
        {R"(key.count)", "E_FIELD{'key' .count}"},
        {R"(size(group(words)))", "E_GROUPSIZE{a=E_NAME{'words'}}"},
        {R"(size(row))", "E_NUMBER{#3}"},
        {R"(rows(grid))", "E_NUMBER{#2}"},
        {R"(columns(grid))", "E_NUMBER{#3}"},
        {R"(itemcount(hall))", "E_ITEMCOUNT{'hall'}"},
        {R"(itemname(hall, 0))", "E_ITEMNAME{'hall' a=E_NUMBER{#0}}"},
        {R"(npccount(hall))", "E_NPCCOUNT{'hall'}"},
        {R"(npcname(hall, 0))", "E_NPCNAME{'hall' a=E_NUMBER{#0}}"},
        {R"(enemycount(hall))", "E_ENEMYCOUNT{'hall'}"},
        {R"(enemyname(hall, 0))", "E_ENEMYNAME{'hall' a=E_NUMBER{#0}}"},
        {R"(regionof(hall))", "E_REGIONOF{'hall'}"},
        {R"(roomtitle(hall))", "E_ROOMTITLE{'hall'}"},
        {R"(roomtitle(exitto(hall, 0)))", "E_ROOMTITLE{'room' arg=E_EXITTO{'hall' a=E_NUMBER{#0}}}"},
        {R"(aboard(cart))", "E_BINOP{op=1 a=E_NAME{'playervehicle'} b=E_TEXT{'cart'}}"},
        {R"(aboard(van[1]))", "E_BINOP{op=1 a=E_NAME{'playervehicle'} b=E_TEXT{'van#1'}}"},
        {R"(size(seen))", "E_SIZE{'seen'}"},
        {R"(rows(table))", "E_SIZE{'table' op=1}"},
        {R"(columns(table))", "E_SIZE{'table' op=2}"},
};

// Each statement alone in a proc of its own.
const CodeCase kStmts[] = {
        {R"(set n = 1)", "S_SET{'n' v=E_NUMBER{#1}}"},
        {R"(print "x")", "S_PRINT{v=E_TEXT{'x'}}"},
        {R"(if on { print "a" } else if n > 1 { print "b" } else { print "c" })", "S_IF{v=E_NAME{'on'} body=[S_PRINT{v=E_TEXT{'a'}}] else=[S_IF{v=E_BINOP{op=4 a=E_NAME{'n'} b=E_NUMBER{#1}} body=[S_PRINT{v=E_TEXT{'b'}}] else=[S_PRINT{v=E_TEXT{'c'}}]}]}"},
        {R"(spawn key in room)", "S_SPAWN{'key' notinv}"},
        {R"(spawn key in inventory)", "S_SPAWN{'key'}"},
        {R"(spawn key in cellar)", "S_SPAWN{'key' notinv @'cellar'}"},
        {R"(spawn sage in vehicle)", "S_SPAWN{'sage' veh notinv}"},
        {R"(spawn rat in room(words))", "S_SPAWN{'rat' notinv @'room' pa=E_NAME{'words'}}"},
        {R"(remove key from room)", "S_REMOVE{'key' notinv}"},
        {R"(remove all coin from inventory)", "S_REMOVE{'coin' mode=1}"},
        {R"(goto cellar)", "S_GOTO{'cellar'}"},
        {R"(go to room(words))", "S_GOTO{'room' pa=E_NAME{'words'}}"},
        {R"(goto group(words)[1])", "S_GOTO{'group' nth=E_NUMBER{#1} pa=E_NAME{'words'}}"},
        {R"(finish "the end")", "S_FINISH{v=E_TEXT{'the end'}}"},
        {R"(heal 1)", "S_HEAL{v=E_NUMBER{#1}}"},
        {R"(hurt 2)", "S_HURT{v=E_NUMBER{#2}}"},
        {R"(play opening)", "S_PLAY{'opening'}"},
        {R"(move key to inventory)", "S_MOVE{'key' w=1 @''}"},
        {R"(move key to cellar)", "S_MOVE{'key' w=2 @'cellar'}"},
        {R"(move sage to hall)", "S_MOVE{'sage' w=2 @'hall'}"},
        {R"(move cart to roomof(rat))", "S_MOVE{'cart' w=2 @'room' pa=E_ROOMOF{'rat'}}"},
        {R"(do helper(1, champ))", "S_DO{'helper' args=[E_NUMBER{#1},E_NAME{'champ'}]}"},
        {R"(repeat 3 { print "r" })", "S_REPEAT{v=E_NUMBER{#3} body=[S_PRINT{v=E_TEXT{'r'}}]}"},
        {R"(provoke rat)", "S_PROVOKE{'rat'}"},
        {R"(make rat attack)", "S_PROVOKE{'rat'}"},
        {R"(set row[1] = 2)", "S_SET1{'row' v=E_NUMBER{#2} i1=E_NUMBER{#1}}"},
        {R"(spawn wolf[1] in hall)", "S_SPAWN_M{'wolf' notinv @'hall' nth=E_NUMBER{#1}}"},
        {R"(remove wolf[1] from room)", "S_REMOVE_M{'wolf' notinv nth=E_NUMBER{#1}}"},
        {R"(move wolf[1] to cellar)", "S_MOVE_M{'wolf' w=2 @'cellar' nth=E_NUMBER{#1}}"},
        {R"(set count(coin) = 2)", "S_SET_COUNT{'coin' v=E_NUMBER{#2}}"},
        {R"(set count_here(coin) = 1)", "S_SET_COUNT_HERE{'coin' v=E_NUMBER{#1}}"},
        {R"(set count(keys[0]) = 1)", "S_SET_COUNT_M{'keys' v=E_NUMBER{#1} i1=E_NUMBER{#0}}"},
        {R"(set count_here(keys[0]) = 1)", "S_SET_COUNT_HERE_M{'keys' v=E_NUMBER{#1} i1=E_NUMBER{#0}}"},
        {R"(set flag(words) = 1)", "S_SET_FLAGREF{v=E_NUMBER{#1} i1=E_NAME{'words'}}"},
        {R"(let x = 1)", "S_LET{'x' v=E_NUMBER{#1}}"},
        {R"(let h of hero)", "S_LET{'h' v=E_LIST{items=[E_NUMBER{#10},E_TEXT{'Ann'},E_LIST{items=[E_NUMBER{#1},E_NUMBER{#2}]}]}}"},
        {R"(open exit north -> cellar)", "S_OPEN_EXIT{'north' @'cellar'}"},
        {R"(close exit north)", "S_CLOSE_EXIT{'north'}"},
        {R"(provoke wolf[1])", "S_PROVOKE_M{'wolf' nth=E_NUMBER{#1}}"},
        {R"(set ehp(rat) = 1)", "S_SET_EHP{'rat' v=E_NUMBER{#1}}"},
        {R"(set ehp(wolf[0]) = 1)", "S_SET_EHP_M{'wolf' v=E_NUMBER{#1} i1=E_NUMBER{#0}}"},
        {R"(return)", "S_RETURN{}"},
        {R"(equip sword)", "S_EQUIP{'sword'}"},
        {R"(unequip sword)", "S_UNEQUIP{'sword'}"},
        {R"(set item(words).damage = 1)", "S_SET_FIELD{'item' .damage v=E_NUMBER{#1} arg=E_NAME{'words'}}"},
        {R"(set enemy(words).hp = 2)", "S_SET_FIELD{'enemy' .hp v=E_NUMBER{#2} arg=E_NAME{'words'}}"},
        {R"(set key.count = 1)", "S_SET_FIELD{'key' .count v=E_NUMBER{#1}}"},
        {R"(set party[0].name = "Bo")", "S_SET_DEEP{'party' v=E_TEXT{'Bo'} subs=[E_NUMBER{#0},E_NUMBER{#1}]}"},
        {R"(set champ.hp = 3)", "S_SET_DEEP{'champ' v=E_NUMBER{#3} subs=[E_NUMBER{#0}]}"},
        {R"(remove all from room)", "S_REMOVE_ALL{notinv}"},
        {R"(shuffle seen)", "S_SHUFFLE{'seen'}"},
        {R"(pass)", "S_PASS{}"},
        {R"(pass 2)", "S_PASS{v=E_NUMBER{#2}}"},
        {R"(set grid[0][1] = 1)", "S_SET2{'grid' v=E_NUMBER{#1} i1=E_NUMBER{#0} i2=E_NUMBER{#1}}"},
        {R"(grow seen)", "S_GROW{'seen'}"},
        {R"(show "take" in help)", "S_HELP{mode=1 v=E_TEXT{'take'}}"},
        {R"(hide (words) from help)", "S_HELP{v=E_NAME{'words'}}"},
        {R"(set grid[0][1][0] = 5)", "S_SET_DEEP{'grid' v=E_NUMBER{#5} subs=[E_NUMBER{#0},E_NUMBER{#1},E_NUMBER{#0}]}"},
        {R"(set flag("row")[1] = 2)", "S_SET_FLAGREF_DEEP{v=E_NUMBER{#2} arg=E_TEXT{'row'} subs=[E_NUMBER{#1}]}"},
        {R"(while n < 3 { set n = n + 1 })", "S_WHILE{v=E_BINOP{op=3 a=E_NAME{'n'} b=E_NUMBER{#3}} body=[S_SET{'n' v=E_BINOP{a=E_NAME{'n'} b=E_NUMBER{#1}}}]}"},
        {R"(while on { break })", "S_WHILE{v=E_NAME{'on'} body=[S_BREAK{}]}"},
        {R"(while on { continue })", "S_WHILE{v=E_NAME{'on'} body=[S_CONTINUE{}]}"},
        {R"(set maxehp(rat) = 3)", "S_SET_MAXEHP{'rat' v=E_NUMBER{#3}}"},
        {R"(set maxehp(wolf[1]) = 3)", "S_SET_MAXEHP_M{'wolf' v=E_NUMBER{#3} i1=E_NUMBER{#1}}"},
        {R"(board cart)", "S_BOARD{'cart'}"},
        {R"(board van[1])", "S_BOARD_M{'van' i1=E_NUMBER{#1}}"},
        {R"(disembark)", "S_DISEMBARK{}"},
        {R"(sort seen)", "S_SORT{'seen' @''}"},
        {R"(sort seen by row)", "S_SORT{'seen' @'row'}"},
        {R"(reset turn)", "S_RESET_TURN{}"},
        {R"(reset elapsed)", "S_RESET_ELAPSED{}"},
};

// Adds the kind of e and of every expression reachable from it to tags, depth first. The tests use
// the collected set to check that each expression tag occurred somewhere.
void exprTags(const Expr* e, std::set<int>& tags) {
    // Most child slots are unset for any given kind, so a null pointer simply ends that branch.
    if (!e) return;
    tags.insert(e->kind);
    // All five child slots are visited whatever the kind. If a slot were left out here, tags that
    // only occur inside it would never be recorded, and the coverage loop in the tests would
    // report a form as missing even though it loaded.
    for (const Expr* sub : {e->a, e->b, e->c, e->arg, e->placeArg}) exprTags(sub, tags);
    // The list-shaped children, such as list literals, oneof choices and call arguments, as the
    // dumps show with items=[...].
    for (const Expr* sub : e->items) exprTags(sub, tags);
}

// Records each statement's kind in stmtSeen and every expression it holds in exprSeen. It then
// recurses into body and elseBody, so statements nested in if, while and repeat count too. An
// empty vector ends the recursion.
void stmtTags(const std::vector<Stmt*>& stmts, std::set<int>& stmtSeen, std::set<int>& exprSeen) {
    for (const Stmt* s : stmts) {
        stmtSeen.insert(s->kind);
        // The fixed expression slots of a statement, each possibly null. exprTags tolerates null.
        for (const Expr* e : {s->value, s->index1, s->index2, s->nth, s->arg, s->placeArg})
            exprTags(e, exprSeen);
        // Call arguments, as in do helper(1, champ).
        for (const Expr* e : s->args) exprTags(e, exprSeen);
        // Subscript paths, as in set party[0].name or set grid[0][1][0].
        for (const Expr* e : s->subs) exprTags(e, exprSeen);
        // An else-if chain reaches its inner S_IF through elseBody, so both branch lists must be
        // walked to see every nested form.
        stmtTags(s->body, stmtSeen, exprSeen);
        stmtTags(s->elseBody, stmtSeen, exprSeen);
    }
}

// Linear search of the loaded procs by name. It returns null when none matches, so the caller's
// ASSERT reports the failing case's source instead of dereferencing nothing.
const Proc* procNamed(const Game& g, const std::string& name) {
    for (const Proc& p : g.procs)
        if (name == p.name) return &p;
    return nullptr;
}

// Gives an expression's name only when its kind is 2, and "-" for null or any other kind. A
// missing or differently shaped field then shows up as a readable mismatch in EXPECT_EQ rather
// than a crash.
std::string text(const Expr* e) { return e && e->kind == 2 ? e->name : "-"; }

// The name of the i-th generated proc.
std::string nth(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

// One proc per case: proc <prefix><i> { <before><case> }.
std::string procs(const CodeCase* cases, size_t n, const char* prefix, const char* before) {
    // Every case is compiled on top of kBase, so each name the snippets use (n, on, words, key,
    // rat, wolf, hero, helper and so on) resolves.
    std::string out = kBase;
    for (size_t i = 0; i < n; i++) {
        // Case i becomes a proc named by nth. For example, case 3 of kExprs becomes "proc e3 {"
        // followed by an indented "let v = 1e3" and a closing brace.
        out.append("proc ").append(nth(prefix, static_cast<int>(i))).append(" {\n  ").append(before);
        out.append(cases[i].source).append("\n}\n");
    }
    // All cases go into one source and one compile. A single snippet the compiler rejects
    // therefore fails the whole test, with the diagnostics shown through the ASSERT message.
    return out;
}

}  // namespace

// Checks each expression form against its expected dump, then checks that the cases together cover
// every expression tag.
TEST(RoundTrip, EveryExpressionForm) {
    std::string error;
    // The prefix "e" and the text "let v = " make each generated body a single let whose value is
    // the expression under test.
    GamePtr g = compileAndLoad(procs(kExprs, std::size(kExprs), "e", "let v = "), &error);
    ASSERT_TRUE(g) << error;
    std::set<int> tags, stmtSeen;
    int i = 0;
    for (const CodeCase& c : kExprs) {
        // Each case is found through the same generated name procs gave it, so the match does not
        // depend on the order in which the loaded game stores its procs.
        const Proc* p = procNamed(*g, nth("e", i++));
        // The body must be exactly the one let. The ASSERT stops the test before stmts[0] is read
        // from a missing or differently shaped proc.
        ASSERT_TRUE(p && p->body.stmts.size() == 1) << c.source;
        EXPECT_EQ(dumpExpr(p->body.stmts[0]->value), c.dump) << c.source;
        // The whole body is walked, not just the value, so sub-expressions count toward coverage,
        // such as the operands inside E_BINOP or the elements of E_LIST. Statement kinds land in
        // stmtSeen, which this test does not check.
        stmtTags(p->body.stmts, stmtSeen, tags);
    }
    // Tags run from 1 up to one below E_TAG_LIMIT. A tag added to the format without a case in
    // kExprs that produces it makes this loop fail.
    for (int tag = 1; tag < qfmt::E_TAG_LIMIT; tag++) EXPECT_TRUE(tags.count(tag)) << "expression tag " << tag;
}

// The same round trip for statements. The prefix is "s" and nothing is written before each
// snippet.
TEST(RoundTrip, EveryStatementForm) {
    std::string error;
    GamePtr g = compileAndLoad(procs(kStmts, std::size(kStmts), "s", ""), &error);
    ASSERT_TRUE(g) << error;
    std::set<int> tags, exprSeen;
    int i = 0;
    for (const CodeCase& c : kStmts) {
        const Proc* p = procNamed(*g, nth("s", i++));
        // Only presence is asserted here. The dump comparison below already fails if the body
        // holds a different number of statements.
        ASSERT_TRUE(p) << c.source;
        // Wrapping the single case dump in brackets makes the comparison cover the whole body. Any
        // extra statement the compiler put into the proc would break the match.
        EXPECT_EQ(dumpStmts(p->body.stmts), std::string("[") + c.dump + "]") << c.source;
        stmtTags(p->body.stmts, tags, exprSeen);
    }
    // refuse and "the blow does not land" live in the rat's on attack block.
    const Enemy* rat = findEnemy(g.get(), "rat");
    // findEnemy looks the rat up by name in the loaded game, and the ASSERT keeps the next line
    // from reading through a null pointer.
    ASSERT_TRUE(rat);
    // Both phrasings in the rat's block load as the same statement, so the block dumps as two
    // identical entries.
    EXPECT_EQ(dumpBlock(rat->onAttack), "[S_REFUSE{},S_REFUSE{}]");
    // No proc case produces S_REFUSE, so its tag only reaches the coverage set through the rat's
    // block.
    stmtTags(rat->onAttack.stmts, tags, exprSeen);
    // Tags 31 and 40 are read but never written.
    for (int tag = 1; tag < qfmt::S_TAG_LIMIT; tag++) {
        // These two tags are excluded from coverage. They are expected to be absent from every
        // loaded game.
        if (tag == qfmt::S_SET_FLAGREF1 || tag == qfmt::S_SET_FLAGREF2) continue;
        // Every other tag from 1 to one below S_TAG_LIMIT must appear among the cases.
        EXPECT_TRUE(tags.count(tag)) << "statement tag " << tag;
    }
}

// Compiles kBase alone and checks that each kind of declaration loads with the fields the source
// gave it.
TEST(RoundTrip, Declarations) {
    std::string error;
    GamePtr g = compileAndLoad(kBase, &error);
    ASSERT_TRUE(g) << error;
    using Names = std::vector<std::string>;
    // Copies a StrVec's strings into a Names vector so that whole lists compare in one EXPECT_EQ.
    auto names = [](const StrVec& v) { return v.items; };

    EXPECT_STREQ(g->title, "Round Trip");
    // The test expects the title to be the first entry of the string pool.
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
    // kBase's player block gives no maximum score, so it loads as 0.
    EXPECT_EQ(g->maxScore, 0);
    // The expected bits follow kBase's contents. The status block hides turns and hp. There are
    // vehicles and a score. The sage's topic suggests. The lamp is a container. There are people
    // and enemies.
    uint32_t want = qfmt::FEAT_HIDE_TURNS | qfmt::FEAT_HIDE_HP | qfmt::FEAT_VEHICLES | qfmt::FEAT_SCORE |
                    qfmt::FEAT_SUGGEST | qfmt::FEAT_CONTAINER | qfmt::FEAT_PEOPLE | qfmt::FEAT_ENEMIES;
    // Masking only requires these bits to be set. Any other feature bit may be set as well.
    EXPECT_EQ(g->features & want, want);
    // The hall and cellar declare exits, so the no-exits feature must stay off.
    EXPECT_EQ(g->features & qfmt::FEAT_NO_EXITS, 0u);

    ASSERT_EQ(g->stats.size(), 2u);
    EXPECT_EQ(g->stats[0].start, 10);  // start taken from max
    EXPECT_EQ(text(g->stats[0].label), "Luck");
    // wits declares no max, so max loads as 0 while its start keeps the declared 3.
    EXPECT_EQ(g->stats[1].max, 0);
    EXPECT_EQ(g->stats[1].start, 3);
    // The opening scene keeps both of its quoted lines, in order.
    EXPECT_EQ(g->scenes.at(0).lines.size(), 2u);

    // Flags: shape, slots, columns and starting value as declared.
    struct FlagCase {
        // Flags are compared by position, so the table must list them in declaration order.
        const char* name;
        // In the table, shape is 0 for plain flags, 1 for row[3], 2 for grid[2][3], 3 for seen[]
        // and party[], and 4 for table[][]. slots counts fixed elements (grid: 2 × 3 = 6), and
        // columns is set only for the two-dimensional grid.
        int shape, slots, columns;
        ValueKind kind;
        // Only r, declared as 1.5, is real. listCount is the element count of a list initial
        // value: 2 for [1, "a"] and [1, 2], and 3 for the hero record's three fields.
        int isReal, listCount;
    } flags[] = {
        {"n", 0, 1, 0, V_NUM, 0, 0},       {"r", 0, 1, 0, V_NUM, 1, 0},
        {"words", 0, 1, 0, V_STR, 0, 0},   {"on", 0, 1, 0, V_BOOL, 0, 0},
        {"row", 1, 3, 0, V_NUM, 0, 0},     {"grid", 2, 6, 3, V_LIST, 0, 2},
        {"seen", 3, 0, 0, V_NUM, 0, 0},    {"lst", 0, 1, 0, V_LIST, 0, 2},
        {"table", 4, 0, 0, V_NUM, 0, 0},   {"party", 3, 0, 0, V_LIST, 0, 3},
        {"champ", 0, 1, 0, V_LIST, 0, 3},
    };
    // The count must match before the loop indexes g->flags by the table's positions.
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
        // The loaded slot vector is sized to the declared element count. The open-ended shapes
        // start with no slots.
        EXPECT_EQ(f.slots.size(), static_cast<size_t>(c.slots)) << c.name;
    }
    // A record flag starts as the list of the record's field values.
    const Value& hero = g->flags[9].initial;
    // The record's second field, name, keeps its default text.
    EXPECT_EQ(hero.items()[1].str(), "Ann");
    // The third field, tags, keeps its two-element default list.
    EXPECT_EQ(vlist_count(hero.items()[2]), 2);

    // Groups 1 and 3 are checked as the wolf and van series, with each member named by its series
    // name, '#', and its index.
    ASSERT_EQ(g->groups.size(), 4u);
    EXPECT_EQ(names(g->groups[0].members), (Names{"key", "lamp"}));
    EXPECT_STREQ(g->groups[1].name, "wolf");
    EXPECT_EQ(names(g->groups[1].members), (Names{"wolf#0", "wolf#1", "wolf#2"}));
    EXPECT_EQ(names(g->groups[3].members), (Names{"van#0", "van#1"}));
    // helper is the first proc in kBase, and its record-typed parameter still loads under its
    // plain name b.
    EXPECT_EQ(names(g->procs.at(0).params), (Names{"a", "b"}));
    const Verb& dance = g->verbs.at(0);
    // The verb's words hold only its aliases. Its own name dance is not among them.
    EXPECT_EQ(names(dance.words), (Names{"jig", "hop"}));
    EXPECT_EQ(dumpExpr(dance.free), "E_NOUN_IS{'key'}");
    EXPECT_EQ(dumpBlock(dance.body), "[S_PRINT{v=E_TEXT{'You dance.'}}]");

    // Rooms, the question, and the hull room hoisted with its vehicle's name.
    ASSERT_EQ(g->rooms.size(), 4u);
    const Room& hall = g->rooms[0];
    EXPECT_EQ(text(hall.description), "A hall.");
    EXPECT_EQ(dumpExpr(hall.darkIf), "E_NOT{a=E_NAME{'on'}}");
    EXPECT_EQ(text(hall.whenTexts.at(0).text), "A busy hall.");
    ASSERT_EQ(hall.exits.size(), 3u);
    EXPECT_STREQ(hall.exits[0].direction, "north");
    EXPECT_STREQ(hall.exits[0].target, "cellar");
    EXPECT_EQ(dumpExpr(hall.exits[0].guard), "E_HAS{'key'}");
    EXPECT_EQ(text(hall.exits[0].refusal), "Locked.");
    // An exit that runs a block instead of naming a room has an empty target. The block is kept in
    // goBlock.
    EXPECT_STREQ(hall.exits[1].target, "");
    EXPECT_EQ(dumpBlock(hall.exits[1].goBlock), "[S_GOTO{'cellar'}]");
    // An exit to room(words) loads the target "room", with the expression that picks the room kept
    // in targetArg.
    EXPECT_STREQ(hall.exits[2].target, "room");
    EXPECT_EQ(dumpExpr(hall.exits[2].targetArg), "E_NAME{'words'}");
    EXPECT_EQ(dumpBlock(hall.exits[2].refusalBlock), "[S_PRINT{v=E_TEXT{'no'}}]");
    // The hall lists coin twice. It loads as one name with a count of 2, in order of first
    // mention.
    EXPECT_EQ(names(hall.itemNames), (Names{"coin", "key"}));
    EXPECT_EQ(hall.itemCounts, (std::vector<int>{2, 1}));
    // Only the sage, who is placed in the hall by name, appears here. The guard, declared inline
    // with a body, is checked among g->npcs below.
    EXPECT_EQ(names(hall.npcNames), (Names{"sage"}));
    EXPECT_EQ(dumpBlock(hall.onEnter), "[S_PRINT{v=E_TEXT{'in'}}]");
    // An absent handler block loads with present set to 0 rather than being missing.
    EXPECT_EQ(hall.onExit.present, 0);
    // An ordinary room loads hullOf as an empty string, while the question below has null. Code
    // reading hullOf must expect both.
    EXPECT_STREQ(hall.hullOf, "");
    const Room& riddle = g->rooms[2];
    EXPECT_EQ(riddle.isQuestion, 1);
    EXPECT_EQ(riddle.hullOf, nullptr);
    EXPECT_EQ(dumpBlock(riddle.onAnswer), "[S_GOTO{'hall'}]");
    const Room& deck = g->rooms[3];
    // A room declared inside a vehicle takes the vehicle's name, a dot, then its own name.
    EXPECT_STREQ(deck.name, "ferry.deck");
    EXPECT_STREQ(deck.hullOf, "ferry");
    EXPECT_EQ(deck.controls, 1);
    EXPECT_EQ(dumpExpr(deck.seesOutIf), "E_TRUTH{t=1}");
    EXPECT_EQ(text(deck.reachesOutElse), "Too far.");

    const Item* key = findItem(g.get(), "key");
    ASSERT_TRUE(key);
    EXPECT_EQ(text(key->aliases.at(1)), "brass key");
    EXPECT_EQ(text(key->examine), "Brass.");
    const Item* coin = findItem(g.get(), "coin");
    EXPECT_EQ(dumpExpr(coin->count), "E_NUMBER{#3}");
    EXPECT_EQ(text(coin->plural), "coins");
    const Item* lamp = findItem(g.get(), "lamp");
    EXPECT_EQ(lamp->open, 1);
    // The lamp is expected to be openable and a container as well as open, given its open flag,
    // its contents and its opens condition.
    EXPECT_EQ(lamp->openable, 1);
    EXPECT_EQ(lamp->container, 1);
    EXPECT_EQ(names(lamp->contents), (Names{"gem"}));
    EXPECT_EQ(text(lamp->opensElse), "Stuck.");
    EXPECT_EQ(dumpBlock(lamp->onTake), "[S_PRINT{v=E_TEXT{'took'}}]");
    EXPECT_EQ(lamp->onDrop.present, 0);
    const Item* sword = findItem(g.get(), "sword");
    EXPECT_EQ(sword->weapon, 1);
    EXPECT_EQ(dumpExpr(sword->damage), "E_NUMBER{#4}");
    EXPECT_EQ(dumpExpr(sword->takesIf), "E_TRUTH{t=1}");
    EXPECT_EQ(text(sword->takesElse), "No.");

    // People and creatures: inside rooms, at top level (series members included), inside
    // vehicles.
    Names npcs, enemies;
    for (const Npc* n : g->npcs) npcs.push_back(n->name);
    for (const Enemy* e : g->enemies) enemies.push_back(e->name);
    // The expected order places people declared in rooms first (the deck room's captain included),
    // then top-level ones with series expanded, then those inside vehicle bodies.
    EXPECT_EQ(npcs, (Names{"guard", "captain", "sage", "monk#0", "monk#1", "driver"}));
    EXPECT_EQ(enemies, (Names{"rat", "pirate", "wolf#0", "wolf#1", "wolf#2", "thief"}));
    // For wolf#2 the member in "4 + member" has become 2, the member's index.
    EXPECT_EQ(dumpExpr(findEnemy(g.get(), "wolf#2")->hp), "E_BINOP{a=E_NUMBER{#4} b=E_NUMBER{#2}}");
    const Npc* sage = findNpc(g.get(), "sage");
    ASSERT_TRUE(sage);
    EXPECT_EQ(names(sage->topics.at(0).words), (Names{"hello", "hi"}));
    EXPECT_EQ(sage->topics[0].suggest, 1);
    // The suggest condition loads as the comparison n == 0 written in the topic.
    EXPECT_EQ(dumpExpr(sage->topics[0].when), "E_BINOP{op=1 a=E_NAME{'n'} b=E_NUMBER{#0}}");
    EXPECT_EQ(dumpBlock(sage->otherwise), "[S_PRINT{v=E_TEXT{'Hm.'}}]");
    EXPECT_EQ(text(findNpc(g.get(), "guard")->dialogue), "Halt.");

    // Vehicles: the one parked in the hall is lifted out with parkedIn set.
    Names vehicles;
    for (const Vehicle& v : g->vehicles) vehicles.push_back(v.name);
    // The cart declared inside the hall comes first, followed by the top-level vehicles in source
    // order, with the van series expanded.
    EXPECT_EQ(vehicles, (Names{"cart", "bus", "van#0", "van#1", "ferry"}));
    EXPECT_STREQ(g->vehicles[0].parkedIn, "hall");
    const Vehicle* bus = findVehicle(g.get(), "bus");
    // The bus is declared at top level, so it is parked nowhere and has no entry room. Both load
    // as empty strings.
    EXPECT_STREQ(bus->parkedIn, "");
    EXPECT_STREQ(bus->entry, "");
    EXPECT_EQ(names(bus->itemNames), (Names{"coin"}));
    const Vehicle* ferry = findVehicle(g.get(), "ferry");
    // The entry written as deck loads under the deck room's full name.
    EXPECT_STREQ(ferry->entry, "ferry.deck");
    EXPECT_EQ(text(ferry->steerWords.at(0)), "sail");

    EXPECT_EQ(names(g->regions.at(0).rooms), (Names{"hall", "cellar"}));
    EXPECT_STREQ(regionOfRoom(g.get(), "cellar"), "house");
    // A room in no region gives null rather than an empty string.
    EXPECT_EQ(regionOfRoom(g.get(), "riddle"), nullptr);
}

// Checks the loaded usesOther flag of each verb against how the verb's code reaches the second
// noun.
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
    // Pairs each verb's name with its flag, in the order the game stores verbs.
    for (const Verb& v : g->verbs) got.emplace_back(v.name, v.usesOther);
    // direct reads other itself. chained reaches other_is through outer and then inner. apart's
    // proc never reads it. freeOnly reads it only in its free condition, which still counts.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                       {"direct", 1}, {"chained", 1}, {"apart", 0}, {"freeOnly", 1}}));
}

TEST(RoundTrip, CompiledFileCutAnywhere) {
    // Compiled without loading, so the test can hand the decoder every shorter prefix of the same
    // bytes.
    Compiled c = compileSource(kBase);
    ASSERT_FALSE(c.bytes.empty()) << c.diagnostics;
    // The last four sections (score, stats, regions, vehicles) may be missing; cutting
    // anywhere else is a truncation.
    int loaded = 0;
    // Each prefix length from 5 bytes up to one byte short of the whole file is tried.
    for (size_t n = 5; n < c.bytes.size(); n++) {
        GamePtr g(decodeGameOrNull(c.bytes.data(), n));
        if (g) {
            // A prefix that decodes counts toward the expected total. GamePtr releases it before
            // the next length is tried.
            loaded++;
            continue;
        }
        std::string msg = decodeError();
        // Every prefix that does not load must fail with one of the two truncation messages. Any
        // other error means the decoder misread a cut as some other fault.
        EXPECT_TRUE(msg == "truncated bytecode" || msg == "truncated string pool") << n << ": " << msg;
    }
    // Changing which sections may be left off, or how many, changes this count.
    EXPECT_EQ(loaded, 4);
}

// One process, several compiles (the fuzz target, these tests): a compile that stops
// half-way, inside nested declarations and a long "in (...)" rewrite, must leave nothing
// that changes the next one.
TEST(RoundTrip, CompilesAfterAFailedOneAreUnchanged) {
    // A clean compile of kBase first. Its bytes and diagnostics are the reference that every later
    // compile is compared against.
    Compiled fresh = compileSource(kBase);
    ASSERT_FALSE(fresh.bytes.empty()) << fresh.diagnostics;
    // Three chained "in (...)" lists inside one condition, so the failure below strikes while that
    // rewrite is in progress.
    std::string nested = "title: \"x\"\nstart: r\nverb v { if x in (1, 2) in (1, 2) in (1, 2) { print \"a\" } }\n";
    // Sixty vehicle and room declarations nested inside one another and never closed, so the parse
    // stops sixty levels deep.
    for (int i = 0; i < 60; i++) nested += "vehicle v" + std::to_string(i) + " \"V\" { room r" + std::to_string(i) + " \"R\" {\n";
    // An unterminated parenthesised print inside an on enter block, and then a source made of 300
    // opening parentheses alone.
    const std::string broken[] = {nested, "title: \"x\"\nstart: r\nroom r \"R\" { on enter { print ((((1 \n",
                                  std::string(300, '(')};
    for (const std::string& bad : broken) {
        // Each broken source must fail with no bytes and at least one diagnostic. compileSource
        // catches the CompileExit, so the test keeps running.
        Compiled failed = compileSource(bad);
        EXPECT_TRUE(failed.bytes.empty());
        EXPECT_FALSE(failed.diagnostics.empty());
        // kBase is compiled again right after each failure, so that state left behind by any one
        // of them is caught.
        Compiled again = compileSource(kBase);
        // The comparison is byte for byte. Anything a failed compile left behind that affects
        // output shows up here.
        EXPECT_EQ(again.bytes, fresh.bytes);
        // Diagnostics must match too, since leftover diagnostic state could change the text
        // without changing the bytes.
        EXPECT_EQ(again.diagnostics, fresh.diagnostics);
    }
}
