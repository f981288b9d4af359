// The .queltab bytecode format: the constants that the compiler and the player must
// share byte for byte, and the varint rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qfmt {

inline constexpr char MAGIC[4] = {'Q', 'L', 'T', 'A'};
inline constexpr int FORMAT_VERSION = 16;

// Every byte of a file is XORed with QUELTA_XOR_KEY[offset % 16], header included.
inline constexpr uint8_t QUELTA_XOR_KEY[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xF4, 0x61, 0xB0,
                                               0x3D, 0x96, 0x4B, 0xE2, 0x07, 0x7C, 0xD8, 0xA5};

inline void scramble(uint8_t* data, size_t length) {
    for (size_t i = 0; i < length; i++) data[i] ^= QUELTA_XOR_KEY[i % 16];
}

inline constexpr uint64_t MAX_COUNT = 1000000;  // largest count a reader accepts
// Largest .queltab file a player loads (far above any real game; the compiler refuses to
// write a larger one, so that what compiles loads).
inline constexpr uint64_t MAX_FILE_BYTES = uint64_t(256) << 20;
inline constexpr int MAX_VARINT_BYTES = 10;
// Most values the flags' slots may start with in all (each slot, and each element of a
// list held in one, counts): beyond it a few bytes of a file could expand into
// gigabytes of copies. The compiler refuses a game past it, the player a file.
inline constexpr uint64_t MAX_FLAG_VALUES = uint64_t(1) << 21;
inline constexpr int MAX_NEST = 200;            // deepest expression or literal a reader accepts

// Feature word.
enum : uint32_t {
    FEAT_TAKE = 0x1,
    FEAT_USE = 0x2,
    FEAT_OPEN = 0x4,
    FEAT_READ = 0x8,
    FEAT_SEARCH = 0x10,
    FEAT_CONTAINER = 0x20,
    FEAT_PEOPLE = 0x40,
    FEAT_ENEMIES = 0x80,
    FEAT_EQUIP = 0x100,
    FEAT_SUGGEST = 0x200,
    FEAT_HP = 0x400,
    FEAT_WEAPON = 0x800,
    FEAT_ARMOR = 0x1000,
    FEAT_HIDE_TURNS = 0x2000,
    FEAT_SCORE = 0x4000,
    FEAT_NO_EXITS = 0x8000,
    FEAT_HIDE_HP = 0x10000,
    FEAT_HIDE_ATTACK = 0x20000,
    FEAT_HIDE_DEFENSE = 0x40000,
    FEAT_HIDE_SCORE = 0x80000,
    FEAT_HIDE_EQUIPPED = 0x100000,
    FEAT_VEHICLES = 0x200000,
};

// Item flag word: which optional fields follow an item's name and title.
enum : uint32_t {
    IF_ALIASES = 0x1,
    IF_EXAMINE = 0x2,
    IF_FIXED = 0x4,
    IF_WEAPON = 0x8,
    IF_DAMAGE = 0x10,
    IF_ARMOR = 0x20,
    IF_DEFENSE = 0x40,
    IF_ON_TAKE = 0x80,
    IF_ON_DROP = 0x100,
    IF_ON_USE = 0x200,
    IF_OPEN = 0x400,
    IF_TEXT = 0x800,
    IF_ON_OPEN = 0x1000,
    IF_ON_CLOSE = 0x2000,
    IF_ON_READ = 0x4000,
    IF_ON_SEARCH = 0x8000,
    IF_CONTAINER = 0x10000,
    IF_CONTENTS = 0x20000,
    IF_OPENS_IF = 0x40000,
    IF_OPENS_ELSE = 0x80000,
    IF_ON_TURN = 0x100000,
    IF_COUNT = 0x200000,
    IF_PLURAL = 0x400000,
    IF_USES = 0x800000,
    IF_EMPTY = 0x1000000,
    IF_ON_EQUIP = 0x2000000,
    IF_ON_UNEQUIP = 0x4000000,
    IF_OPENABLE = 0x8000000,
    IF_TAKES_IF = 0x10000000,
    IF_DROPS_IF = 0x20000000,
    IF_EQUIPS_IF = 0x40000000,
    IF_UNEQUIPS_IF = 0x80000000,
};

// The sections of a file, in file order. A file may end before any of the last four
// (from SCORE on); the others are always there.
enum class Section : uint8_t {
    TITLE = 1,   // ref
    START,       // ref
    PLAYER,      // byte has-player; then four reals: hp, maxhp, attack, defense
    ON_DEATH,    // block
    ON_TURN,     // block
    SEED,        // byte has-seed; then a real
    SCENES,      // count x [ref name, count x expr line]
    INTRO,       // byte; then a ref
    VERBS,       // count x verb
    PROCS,       // count x proc
    FLAGS,       // count x flag
    ROOMS,       // count x room or question
    CREATURES,   // count x enemy (the top-level ones)
    GROUPS,      // count x [ref name, count x ref member] (groups and series)
    PEOPLE,      // count x npc (the top-level ones)
    ITEMS,       // count x item
    SCORE,       // byte has-score; then two reals: score, maxscore
    STATS,       // count x [ref name, real max, real start, expr label]
    REGIONS,     // count x [ref name, count x ref room, three blocks: on enter, exit, turn]
    VEHICLES,    // count x vehicle
};
inline constexpr int SECTION_COUNT = 20;
inline constexpr Section FIRST_OPTIONAL_SECTION = Section::SCORE;
// The name of a section ("TITLE", ...), for messages and dumps.
inline const char* sectionName(Section s) {
    static constexpr const char* names[SECTION_COUNT] = {
        "TITLE", "START", "PLAYER", "ON_DEATH", "ON_TURN", "SEED", "SCENES", "INTRO", "VERBS", "PROCS",
        "FLAGS", "ROOMS", "CREATURES", "GROUPS", "PEOPLE", "ITEMS", "SCORE", "STATS", "REGIONS", "VEHICLES"};
    int i = static_cast<int>(s) - 1;
    return i >= 0 && i < SECTION_COUNT ? names[i] : "?";
}

// Flag literal tags (a flag's starting value): X(name, tag).
#define QUELTA_FLAG_LITERAL_TAGS(X) \
    X(NUMBER, 0) /* real: a number written without a decimal point */ \
    X(TEXT, 1)   /* ref */ \
    X(TRUTH, 2)  /* byte; the reader takes every unknown tag as this one */ \
    X(LIST, 3)   /* count, then that many flag literals */ \
    X(REAL, 4)   /* real: a number written with a decimal point */

// Expression tags: X(name, tag), with the operands after the tag. N is a name reference
// in its plain form (ref name, expr kind argument), M in its member form x[i] (ref
// name, expr index), P a place reference (ref place, expr argument). 0 is an absent
// expression. A tag ending in _M is the member form of the tag without it.
#define QUELTA_EXPR_TAGS(X) \
    X(NUMBER, 1)           /* real: a number written without a fraction or exponent */ \
    X(TEXT, 2)             /* ref: a text literal */ \
    X(TRUTH, 3)            /* byte: true or false */ \
    X(NAME, 4)             /* ref: a flag, local, parameter or engine name */ \
    X(NOT, 5)              /* expr */ \
    X(AND, 6)              /* expr, expr */ \
    X(OR, 7)               /* expr, expr */ \
    X(HAS, 8)              /* N: carrying x */ \
    X(HERE, 9)             /* N: here(x) */ \
    X(ALIVE, 10)           /* N: alive(x) */ \
    X(EHP, 11)             /* N: a creature's hit points */ \
    X(IF, 12)              /* expr, expr, expr: if p then q else r */ \
    X(BINOP, 13)           /* byte operator (BINOPS), expr, expr */ \
    X(ISOPEN, 14)          /* N */ \
    X(RANDOM, 15)          /* expr, byte second-given, expr (only when given) */ \
    X(CHANCE, 16)          /* expr */ \
    X(ONEOF, 17)           /* count, exprs */ \
    X(NOUN_IS, 18)         /* N */ \
    X(OTHER_IS, 19)        /* N */ \
    X(NPCHERE, 20)         /* N */ \
    X(NPCIN, 21)           /* N, P: a person is in a place */ \
    X(NOUN_IS_NPC, 22)     /* N */ \
    X(OTHER_IS_NPC, 23)    /* N */ \
    X(TONUMBER, 24)        /* expr */ \
    X(ISNUMBER, 25)        /* expr */ \
    X(SUBSCRIPT, 26)       /* ref, expr: a flag's slot, name[i] */ \
    X(ALIVE_M, 27)         /* M */ \
    X(EHP_M, 28)           /* M */ \
    X(NPCHERE_M, 29)       /* M */ \
    X(NPCIN_M, 30)         /* M, P */ \
    X(NOUN_IS_NPC_M, 31)   /* M */ \
    X(OTHER_IS_NPC_M, 32)  /* M */ \
    X(COUNT, 33)           /* N: a stack's count */ \
    X(COUNT_HERE, 34)      /* N */ \
    X(HAS_M, 35)           /* M */ \
    X(HERE_M, 36)          /* M */ \
    X(ISOPEN_M, 37)        /* M */ \
    X(NOUN_IS_M, 38)       /* M */ \
    X(OTHER_IS_M, 39)      /* M */ \
    X(COUNT_M, 40)         /* M */ \
    X(COUNT_HERE_M, 41)    /* M */ \
    X(FLAGREF, 42)         /* expr: the flag named by a value, flag(e) */ \
    X(HAS_FLAG, 43)        /* expr */ \
    X(MATH1, 44)           /* byte function, expr: abs, round, floor, ceil, trunc, sqrt */ \
    X(MATH2, 45)           /* byte function, expr, expr: min, max, pow */ \
    X(TEXT1, 46)           /* byte function, expr: length, upper, lower, trim */ \
    X(CONTAINS, 47)        /* expr, expr */ \
    X(SUBSTR, 48)          /* expr, expr, expr */ \
    X(EQUIPPED, 49)        /* ref, expr member index, expr kind argument */ \
    X(ROOMOF, 50)          /* ref, expr member index, expr kind argument */ \
    X(MEMBER_HERE, 51)     /* ref: a member of a series is here */ \
    X(IS_HERE, 52)         /* ref, expr member index: x is here */ \
    X(CALL, 53)            /* ref proc, count, exprs */ \
    X(FLAGREF1, 54)        /* expr, expr: one slot of flag(e) */ \
    X(EXITCOUNT, 55)       /* P */ \
    X(EXITNAME, 56)        /* P, expr */ \
    X(EXITTO, 57)          /* P, expr */ \
    X(EXITOPEN, 58)        /* P, expr */ \
    X(FIELD, 59)           /* ref, ref field, expr member index, expr kind argument */ \
    X(GROUPSIZE, 60)       /* expr: size(group(e)) */ \
    X(NOUN_IS_ENEMY, 61)   /* N */ \
    X(OTHER_IS_ENEMY, 62)  /* N */ \
    X(NOUN_IS_ENEMY_M, 63) /* M */ \
    X(OTHER_IS_ENEMY_M, 64) /* M */ \
    X(ITEMCOUNT, 65)       /* P */ \
    X(ITEMNAME, 66)        /* P, expr */ \
    X(NPCCOUNT, 67)        /* P */ \
    X(NPCNAME, 68)         /* P, expr */ \
    X(ENEMYCOUNT, 69)      /* P */ \
    X(ENEMYNAME, 70)       /* P, expr */ \
    X(LIST, 71)            /* count, exprs: a list literal */ \
    X(IN, 72)              /* expr, expr: x in a list */ \
    X(SPLIT, 73)           /* expr, expr */ \
    X(JOIN, 74)            /* expr, expr */ \
    X(AT, 75)              /* expr, expr */ \
    X(APPEND, 76)          /* expr, expr */ \
    X(REPLACE, 77)         /* expr, expr, expr */ \
    X(INDEX, 78)           /* ref, expr, expr: e[i] after any operand */ \
    X(SUBSCRIPT2, 79)      /* ref, expr, expr: a cell of a table flag, name[i][j] */ \
    X(FLAGREF2, 80)        /* expr, expr, expr: one cell of flag(e) */ \
    X(SIZE, 81)            /* byte what (0 size, 1 rows, 2 columns), ref flag */ \
    X(RANDOM0, 82)         /* nothing: random() */ \
    X(ISINT, 83)           /* expr */ \
    X(REGIONOF, 84)        /* P */ \
    X(MAXEHP, 85)          /* N */ \
    X(MAXEHP_M, 86)        /* M */ \
    X(ROOMTITLE, 87)       /* P */ \
    X(REAL, 88)            /* real: a number written with a fraction or exponent */ \
    X(PAD, 89)             /* byte side (0 right, 1 left), expr, expr */

// Statement tags: X(name, tag). A where-clause is a byte (WHERE_*), and for a named
// place a ref and an expr after it.
#define QUELTA_STMT_TAGS(X) \
    X(SET, 1)                /* ref flag, expr value */ \
    X(PRINT, 2)              /* expr */ \
    X(IF, 3)                 /* expr, stmts then, byte has-else, stmts else */ \
    X(SPAWN, 4)              /* N, where */ \
    X(REMOVE, 5)             /* N, where, byte all */ \
    X(GOTO, 6)               /* ref place, expr argument, expr group index */ \
    X(FINISH, 7)             /* expr */ \
    X(HEAL, 8)               /* expr */ \
    X(HURT, 9)               /* expr */ \
    X(PLAY, 10)              /* ref scene */ \
    X(MOVE, 11)              /* N, ref place, expr argument, byte where */ \
    X(DO, 12)                /* ref proc, count, exprs */ \
    X(REPEAT, 13)            /* expr times, stmts */ \
    X(PROVOKE, 14)           /* N */ \
    X(SET1, 15)              /* ref flag, expr slot, expr value */ \
    X(SPAWN_M, 16)           /* M, where */ \
    X(REMOVE_M, 17)          /* M, where, byte all */ \
    X(MOVE_M, 18)            /* M, ref place, expr argument, byte where */ \
    X(SET_COUNT, 19)         /* N, expr */ \
    X(SET_COUNT_HERE, 20)    /* N, expr */ \
    X(SET_COUNT_M, 21)       /* M, expr */ \
    X(SET_COUNT_HERE_M, 22)  /* M, expr */ \
    X(SET_FLAGREF, 23)       /* expr flag name, expr value: set flag(e) = v */ \
    X(LET, 24)               /* ref local, expr value */ \
    X(OPEN_EXIT, 25)         /* ref exit, ref place, expr argument */ \
    X(CLOSE_EXIT, 26)        /* ref exit */ \
    X(PROVOKE_M, 27)         /* M */ \
    X(SET_EHP, 28)           /* N, expr */ \
    X(SET_EHP_M, 29)         /* M, expr */ \
    X(RETURN, 30)            /* byte has-value, expr (only when given) */ \
    X(SET_FLAGREF1, 31)      /* read, never written: expr flag name, expr slot, expr value */ \
    X(EQUIP, 32)             /* ref item, expr kind argument, expr member index */ \
    X(UNEQUIP, 33)           /* ref item, expr kind argument, expr member index */ \
    X(SET_FIELD, 34)         /* ref, ref field, expr member index, expr kind argument, expr value */ \
    X(REMOVE_ALL, 35)        /* where */ \
    X(REFUSE, 36)            /* nothing: the blow does not land */ \
    X(SHUFFLE, 37)           /* ref flag */ \
    X(PASS, 38)              /* expr (may be absent) */ \
    X(SET2, 39)              /* ref flag, expr row, expr column, expr value */ \
    X(SET_FLAGREF2, 40)      /* read, never written: expr flag name, expr row, expr column, expr value */ \
    X(GROW, 41)              /* ref flag */ \
    X(HELP, 42)              /* byte show, expr word */ \
    X(SET_DEEP, 43)          /* ref flag, count, exprs subscripts, expr value */ \
    X(SET_FLAGREF_DEEP, 44)  /* expr flag name, count, exprs subscripts, expr value */ \
    X(WHILE, 45)             /* expr, stmts */ \
    X(BREAK, 46)             /* nothing */ \
    X(CONTINUE, 47)          /* nothing */ \
    X(SET_MAXEHP, 48)        /* N, expr */ \
    X(SET_MAXEHP_M, 49)      /* M, expr */ \
    X(BOARD, 50)             /* N */ \
    X(BOARD_M, 51)           /* M */ \
    X(DISEMBARK, 52)         /* nothing */ \
    X(SORT, 53)              /* ref flag, ref key flag ("" for none) */ \
    X(RESET_TURN, 54)        /* nothing */ \
    X(RESET_ELAPSED, 55)     /* nothing */

enum : uint8_t {
#define QUELTA_TAG(name, tag) FL_##name = tag,
    QUELTA_FLAG_LITERAL_TAGS(QUELTA_TAG)
#undef QUELTA_TAG
};

enum : uint8_t {
    E_NONE = 0,
#define QUELTA_TAG(name, tag) E_##name = tag,
    QUELTA_EXPR_TAGS(QUELTA_TAG)
#undef QUELTA_TAG
    E_TAG_LIMIT,  // first tag that is not an expression
};

enum : uint8_t {
#define QUELTA_TAG(name, tag) S_##name = tag,
    QUELTA_STMT_TAGS(QUELTA_TAG)
#undef QUELTA_TAG
    S_TAG_LIMIT,  // first tag that is not a statement
};

// The names of the tags ("SUBSCRIPT2", ...) for dumps and messages; "?" for a number
// that is no tag.
inline const char* flagLiteralTagName(unsigned tag) {
    switch (tag) {
#define QUELTA_TAG(name, t) case t: return #name;
        QUELTA_FLAG_LITERAL_TAGS(QUELTA_TAG)
#undef QUELTA_TAG
        default: return "?";
    }
}
inline const char* exprTagName(unsigned tag) {
    switch (tag) {
#define QUELTA_TAG(name, t) case t: return #name;
        QUELTA_EXPR_TAGS(QUELTA_TAG)
#undef QUELTA_TAG
        default: return "?";
    }
}
inline const char* stmtTagName(unsigned tag) {
    switch (tag) {
#define QUELTA_TAG(name, t) case t: return #name;
        QUELTA_STMT_TAGS(QUELTA_TAG)
#undef QUELTA_TAG
        default: return "?";
    }
}

// Binary operator indices of E_BINOP, in table order.
inline constexpr const char* BINOPS[11] = {"+", "==", "!=", "<", ">", "<=", ">=", "-", "*", "/", "%"};
enum : uint8_t {
    OP_ADD = 0, OP_EQ = 1, OP_NE = 2, OP_LT = 3, OP_GT = 4, OP_LE = 5, OP_GE = 6,
    OP_SUB = 7, OP_MUL = 8, OP_DIV = 9, OP_MOD = 10,
};

// Where-clause bytes.
enum : uint8_t { WHERE_ROOM = 0, WHERE_INVENTORY = 1, WHERE_PLACE = 2, WHERE_VEHICLE = 3 };

// Shortest little-endian base-128 form of v, appended to out (a byte container).
template <class Buf> void putVarint(Buf& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace qfmt
