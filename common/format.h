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

// Flag literal tags (a flag's starting value).
enum : uint8_t {
    FL_NUMBER = 0,   // real, written without a decimal point
    FL_TEXT = 1,     // ref
    FL_TRUTH = 2,    // byte
    FL_LIST = 3,     // count, literals
    FL_REAL = 4,     // real, written with a decimal point
};

// Expression tags. 0 is an absent expression.
enum : uint8_t {
    E_NONE = 0,
    E_NUMBER = 1,
    E_TEXT = 2,
    E_TRUTH = 3,
    E_NAME = 4,
    E_NOT = 5,
    E_AND = 6,
    E_OR = 7,
    E_HAS = 8,
    E_HERE = 9,
    E_ALIVE = 10,
    E_EHP = 11,
    E_IF = 12,
    E_BINOP = 13,
    E_ISOPEN = 14,
    E_RANDOM = 15,
    E_CHANCE = 16,
    E_ONEOF = 17,
    E_NOUN_IS = 18,
    E_OTHER_IS = 19,
    E_NPCHERE = 20,
    E_NPCIN = 21,
    E_NOUN_IS_NPC = 22,
    E_OTHER_IS_NPC = 23,
    E_TONUMBER = 24,
    E_ISNUMBER = 25,
    E_SUBSCRIPT = 26,
    E_ALIVE_M = 27,
    E_EHP_M = 28,
    E_NPCHERE_M = 29,
    E_NPCIN_M = 30,
    E_NOUN_IS_NPC_M = 31,
    E_OTHER_IS_NPC_M = 32,
    E_COUNT = 33,
    E_COUNT_HERE = 34,
    E_HAS_M = 35,
    E_HERE_M = 36,
    E_ISOPEN_M = 37,
    E_NOUN_IS_M = 38,
    E_OTHER_IS_M = 39,
    E_COUNT_M = 40,
    E_COUNT_HERE_M = 41,
    E_FLAGREF = 42,
    E_HAS_FLAG = 43,
    E_MATH1 = 44,
    E_MATH2 = 45,
    E_TEXT1 = 46,
    E_CONTAINS = 47,
    E_SUBSTR = 48,
    E_EQUIPPED = 49,
    E_ROOMOF = 50,
    E_MEMBER_HERE = 51,
    E_IS_HERE = 52,
    E_CALL = 53,
    E_FLAGREF1 = 54,
    E_EXITCOUNT = 55,
    E_EXITNAME = 56,
    E_EXITTO = 57,
    E_EXITOPEN = 58,
    E_FIELD = 59,
    E_GROUPSIZE = 60,
    E_NOUN_IS_ENEMY = 61,
    E_OTHER_IS_ENEMY = 62,
    E_NOUN_IS_ENEMY_M = 63,
    E_OTHER_IS_ENEMY_M = 64,
    E_ITEMCOUNT = 65,
    E_ITEMNAME = 66,
    E_NPCCOUNT = 67,
    E_NPCNAME = 68,
    E_ENEMYCOUNT = 69,
    E_ENEMYNAME = 70,
    E_LIST = 71,
    E_IN = 72,
    E_SPLIT = 73,
    E_JOIN = 74,
    E_AT = 75,
    E_APPEND = 76,
    E_REPLACE = 77,
    E_INDEX = 78,
    E_SUBSCRIPT2 = 79,
    E_FLAGREF2 = 80,
    E_SIZE = 81,
    E_RANDOM0 = 82,
    E_ISINT = 83,
    E_REGIONOF = 84,
    E_MAXEHP = 85,
    E_MAXEHP_M = 86,
    E_ROOMTITLE = 87,
    E_REAL = 88,
    E_PAD = 89,
    E_TAG_LIMIT = 90,  // first tag that is not an expression
};

// Binary operator indices of E_BINOP, in table order.
inline constexpr const char* BINOPS[11] = {"+", "==", "!=", "<", ">", "<=", ">=", "-", "*", "/", "%"};
enum : uint8_t {
    OP_ADD = 0, OP_EQ = 1, OP_NE = 2, OP_LT = 3, OP_GT = 4, OP_LE = 5, OP_GE = 6,
    OP_SUB = 7, OP_MUL = 8, OP_DIV = 9, OP_MOD = 10,
};

// Statement tags.
enum : uint8_t {
    S_SET = 1,
    S_PRINT = 2,
    S_IF = 3,
    S_SPAWN = 4,
    S_REMOVE = 5,
    S_GOTO = 6,
    S_FINISH = 7,
    S_HEAL = 8,
    S_HURT = 9,
    S_PLAY = 10,
    S_MOVE = 11,
    S_DO = 12,
    S_REPEAT = 13,
    S_PROVOKE = 14,
    S_SET1 = 15,
    S_SPAWN_M = 16,
    S_REMOVE_M = 17,
    S_MOVE_M = 18,
    S_SET_COUNT = 19,
    S_SET_COUNT_HERE = 20,
    S_SET_COUNT_M = 21,
    S_SET_COUNT_HERE_M = 22,
    S_SET_FLAGREF = 23,
    S_LET = 24,
    S_OPEN_EXIT = 25,
    S_CLOSE_EXIT = 26,
    S_PROVOKE_M = 27,
    S_SET_EHP = 28,
    S_SET_EHP_M = 29,
    S_RETURN = 30,
    S_SET_FLAGREF1 = 31,
    S_EQUIP = 32,
    S_UNEQUIP = 33,
    S_SET_FIELD = 34,
    S_REMOVE_ALL = 35,
    S_REFUSE = 36,
    S_SHUFFLE = 37,
    S_PASS = 38,
    S_SET2 = 39,
    S_SET_FLAGREF2 = 40,
    S_GROW = 41,
    S_HELP = 42,
    S_SET_DEEP = 43,
    S_SET_FLAGREF_DEEP = 44,
    S_WHILE = 45,
    S_BREAK = 46,
    S_CONTINUE = 47,
    S_SET_MAXEHP = 48,
    S_SET_MAXEHP_M = 49,
    S_BOARD = 50,
    S_BOARD_M = 51,
    S_DISEMBARK = 52,
    S_SORT = 53,
    S_RESET_TURN = 54,
    S_RESET_ELAPSED = 55,
    S_TAG_LIMIT = 56,  // first tag that is not a statement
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
