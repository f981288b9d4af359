// The declaration records inside the sections, field by field in file order. The writer
// (compiler/emit/sections.cpp) and the reader (player/decode/sections.cpp) both expand
// these lists, so a field added, moved or dropped changes both at once.
//
// F(kind, field, counted): `field` is the name of the loaded record's field
// (player/decode.h) and of the declaration attribute it comes from (compiler/tree.h);
// `counted` says what a count of the field counts, for the writer's messages. Kinds:
//   NAME     ref: the record's own name
//   REF      ref (an absent text is written as "")
//   BYTE     byte, 0 or 1
//   EXPR     expr (an absent expression is the byte 0)
//   EXPRS    count x expr
//   REFS     count x ref
//   BLOCK    byte present; when not 0, stmts
//   WHEN     count x [expr condition, expr text]: the "description when" lines
//   ITEMS    count x [ref item name, count times]: each named item once, in order of first
//            mention, with how many "item" lines name it
//   NPCS     count x npc record
//   ENEMIES  count x enemy record
//   EXITS    count x exit record (the exits of a room are its node's items)
//   TOPICS   count x topic record
#pragma once

// A creature: top level (section CREATURES), inside a room or inside a vehicle.
#define QUELTA_ENEMY_RECORD(F)        \
    F(NAME, name, "")                 \
    F(EXPR, title, "")                \
    F(EXPR, examine, "")              \
    F(EXPR, hp, "")                   \
    F(EXPR, attack, "")               \
    F(EXPR, defense, "")              \
    F(EXPRS, aliases, "aliases")      \
    F(BLOCK, onDefeat, "")            \
    F(BLOCK, onAttack, "")            \
    F(EXPR, hostile, "")              \
    F(EXPR, ambush, "")               \
    F(BLOCK, onTurn, "")              \
    F(EXPR, retaliates, "")

// A person: top level (section PEOPLE), inside a room or inside a vehicle. A topic is
// count x ref word, stmts body, byte suggest, expr when.
#define QUELTA_NPC_RECORD(F)          \
    F(NAME, name, "")                 \
    F(EXPR, title, "")                \
    F(EXPRS, aliases, "aliases")      \
    F(EXPR, dialogue, "")             \
    F(EXPR, examine, "")              \
    F(BLOCK, onTalk, "")              \
    F(TOPICS, topics, "topics")       \
    F(BLOCK, otherwise, "")

// A room or a question (section ROOMS) starts with these, then a byte: 1 for a question,
// which goes on with QUELTA_QUESTION_REST, 0 for a room, which goes on with
// QUELTA_ROOM_REST.
#define QUELTA_PLACE_HEAD(F)          \
    F(NAME, name, "")                 \
    F(EXPR, title, "")                \
    F(EXPR, description, "")

#define QUELTA_QUESTION_REST(F)       \
    F(BLOCK, onEnter, "")             \
    F(BLOCK, onExit, "")              \
    F(BLOCK, onAnswer, "")

#define QUELTA_ROOM_REST(F)                          \
    F(EXPR, darkIf, "")                              \
    F(WHEN, whenTexts, "\"description when\" lines") \
    F(EXITS, exits, "exits")                         \
    F(ITEMS, itemNames, "")                          \
    F(NPCS, npcs, "people")                          \
    F(REFS, npcNames, "people placed in it")         \
    F(ENEMIES, enemies, "creatures")                 \
    F(BLOCK, onEnter, "")                            \
    F(BLOCK, onExit, "")                             \
    F(BLOCK, onTurn, "")                             \
    F(REF, hullOf, "")                               \
    F(BYTE, controls, "")                            \
    F(EXPR, seesOutIf, "")                           \
    F(EXPR, reachesOutIf, "")                        \
    F(EXPR, reachesOutElse, "")

// A vehicle (section VEHICLES). parkedIn is the room that declares it ("" when none);
// entry is the hull room that boarding leads to ("" when none).
#define QUELTA_VEHICLE_RECORD(F)                     \
    F(NAME, name, "")                                \
    F(EXPR, title, "")                               \
    F(EXPR, description, "")                         \
    F(EXPR, examine, "")                             \
    F(WHEN, whenTexts, "\"description when\" lines") \
    F(REF, parkedIn, "")                             \
    F(EXPR, boardsIf, "")                            \
    F(EXPR, boardsElse, "")                          \
    F(EXPR, movesIf, "")                             \
    F(EXPR, movesElse, "")                           \
    F(EXPR, reachesOutIf, "")                        \
    F(EXPR, reachesOutElse, "")                      \
    F(EXPR, sealedIf, "")                            \
    F(EXPR, bareIf, "")                              \
    F(EXPRS, aliases, "aliases")                     \
    F(EXPRS, disembarkWords, "\"disembark\" words")  \
    F(EXPRS, steerWords, "\"steer\" words")          \
    F(ITEMS, itemNames, "")                          \
    F(BLOCK, onEnter, "")                            \
    F(BLOCK, onExit, "")                             \
    F(BLOCK, onTurn, "")                             \
    F(BLOCK, onArrive, "")                           \
    F(NPCS, npcs, "people")                          \
    F(REFS, npcNames, "people placed in it")         \
    F(ENEMIES, enemies, "creatures")                 \
    F(REF, entry, "")

// An item (section ITEMS): ref name, expr title, varint flag word, then the fields whose
// bit is set, in increasing bit order: I(bit, kind, field, counted). Two more kinds here:
//   FLAG   no data: the bit itself is the value
//   STMTS  stmts without a present byte (the bit says the block is there)
//   RULE   expr condition, expr else text: fields <field>If and <field>Else
#define QUELTA_ITEM_FIELDS(I)                          \
    I(IF_ALIASES, EXPRS, aliases, "aliases")           \
    I(IF_EXAMINE, EXPR, examine, "")                   \
    I(IF_FIXED, FLAG, fixed, "")                       \
    I(IF_WEAPON, FLAG, weapon, "")                     \
    I(IF_DAMAGE, EXPR, damage, "")                     \
    I(IF_ARMOR, FLAG, armor, "")                       \
    I(IF_DEFENSE, EXPR, defense, "")                   \
    I(IF_ON_TAKE, STMTS, onTake, "")                   \
    I(IF_ON_DROP, STMTS, onDrop, "")                   \
    I(IF_ON_USE, STMTS, onUse, "")                     \
    I(IF_OPEN, FLAG, open, "")                         \
    I(IF_TEXT, EXPR, text, "")                         \
    I(IF_ON_OPEN, STMTS, onOpen, "")                   \
    I(IF_ON_CLOSE, STMTS, onClose, "")                 \
    I(IF_ON_READ, STMTS, onRead, "")                   \
    I(IF_ON_SEARCH, STMTS, onSearch, "")               \
    I(IF_CONTAINER, FLAG, container, "")               \
    I(IF_CONTENTS, REFS, contents, "things in it")     \
    I(IF_OPENS_IF, EXPR, opensIf, "")                  \
    I(IF_OPENS_ELSE, EXPR, opensElse, "")              \
    I(IF_ON_TURN, STMTS, onTurn, "")                   \
    I(IF_COUNT, EXPR, count, "")                       \
    I(IF_PLURAL, EXPR, plural, "")                     \
    I(IF_USES, EXPR, uses, "")                         \
    I(IF_EMPTY, EXPR, empty, "")                       \
    I(IF_ON_EQUIP, STMTS, onEquip, "")                 \
    I(IF_ON_UNEQUIP, STMTS, onUnequip, "")             \
    I(IF_OPENABLE, FLAG, openable, "")                 \
    I(IF_TAKES_IF, RULE, takes, "")                    \
    I(IF_DROPS_IF, RULE, drops, "")                    \
    I(IF_EQUIPS_IF, RULE, equips, "")                  \
    I(IF_UNEQUIPS_IF, RULE, unequips, "")
