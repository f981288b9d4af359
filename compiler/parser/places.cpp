// The places and things of a game: rooms with their exits, questions, items, people,
// creatures and vehicles (also when declared inside a room or a vehicle).
#include <initializer_list>

#include "compiler/parser/decls.h"


namespace {

// Counts one level of declaration nesting for as long as it lives.
struct Nesting {
    // Each Nesting calls enterDeclNesting once and leaveDeclNesting once. The destructor also runs
    // while a ParseBail unwinds through the parse, so the nesting count comes back down even when
    // a line inside the body is refused. Copying is deleted so that no second leave can happen.
    Nesting() { enterDeclNesting(); }
    ~Nesting() { leaveDeclNesting(); }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
};

// "word:" — the word, then a colon.
bool field(const char* word) {
    // Returns false without consuming anything when the word differs, so a chain of field() tests
    // can try each word in turn. Once the word matches, the colon is required: "count" followed by
    // anything else is an error and does not fall through to the next test.
    if (!is(word)) return false;
    advance();
    expectVal(":");
    return true;
}

struct EventSlot {
    const char* word;
    DeclAttr slot;
};

// "on <event> { ... }", stored in the slot for its event. An event that is not among the
// slots is refused with `refusal` (filled with the event word) at the line of the "on".
void parseEventInto(Decl& d, std::initializer_list<EventSlot> slots, const char* refusal) {
    // Taken before parseAnyOnBlock consumes the block, so a refused event is reported at the "on"
    // line. The whole block is still parsed before the event word is checked, so errors inside the
    // block are reported first.
    int line = cur().line;
    OnBlock ob = parseAnyOnBlock();
    for (const EventSlot& s : slots) {
        if (ob.event == s.word) {
            d.setNode(s.slot, ob.block);
            return;
        }
    }
    perrAt(line, refusal, ob.event);
}

// " [n]" after a declaration's name: a series.
void parseSeriesLength(Node* n) {
    // Without "[" the node stays unshaped and has no length. "npc guards[3]" sets shaped and
    // stores the expression 3 as the length, which may be any expression.
    if (!is("[")) return;
    advance();
    n->shaped = true;
    n->length() = parseExpr();
    expectVal("]");
}

// The title expression and the "{" that opens the body.
void parseTitleAndOpen(Node* n) {
    // The title is a full expression, not only a quoted string.
    n->D().title() = parseExpr();
    expectVal("{");
}

// "if <c>" and an optional "else <text>" after a guard word (already consumed).
void parseGuard(Decl& d, DeclAttr cond, DeclAttr refusal, const char* label, const char* kindWord, Str owner) {
    // Called after the guard word and its "if" are consumed. The refusal slot is set only when
    // "else" follows, so a guard without one leaves that slot as it was.
    d.setNode(cond, parseExpr());
    if (is("else")) {
        advance();
        d.setNode(refusal, parseProse(label, kindWord, owner));
    }
}

// "description: <text>" or "description when <c>: <text>" (the current token is description).
void parseDescriptionLine(Node* owner, const char* kindWord) {
    Decl& d = owner->D();
    // The token after "description" chooses the form. "description when lit: ..." appends a node
    // with a = condition and b = text to whenTexts, so any number may be written and their order
    // is kept. A plain "description:" assigns the single description, so a second one replaces the
    // first. The when-text goes through parseExpr, the plain one through parseProse.
    if (isAt(1, "when")) {
        // Created before the two advances, while the current token is still "description".
        Node* w = node_at(N_DESC_WHEN);
        advance();
        advance();
        w->a = parseExpr();
        expectVal(":");
        w->b = parseExpr();
        d.whenTexts().push_back(w);
        return;
    }
    advance();
    expectVal(":");
    d.description() = parseProse("description:", kindWord, owner->name);
}

// "npc ..." inside a room or a vehicle: a person declared here, or one placed by name.
void parseHeldNpc(Node* holder) {
    // Copied because the token ring keeps a consumed token valid only for a few advances, and more
    // tokens are read before declNodeAt uses it for the declaration's position.
    Token kw = cur();
    advance();
    Str name = expectIdent();
    if (is("[")) perr("\"%s\" is a series, so it belongs at top level and is placed with `spawn`", name);
    // A string right after the name is the title of a person declared here, and parseNpcBody reads
    // from it to the closing "}". Any other token means a person declared elsewhere, recorded only
    // by name and not checked here. For example, npc guard "The Guard" { ... } declares a person,
    // while npc guard alone places one.
    if (cur().kind == Token::STRING) {
        Node* npc = declNodeAt(N_NPC, kw);
        npc->name = name;
        parseNpcBody(npc);
        holder->D().npcs().push_back(npc);
    } else {
        holder->D().npcNames().push_back(name);
    }
}

// "item <name>" inside a room or a vehicle.
void parseHeldItem(Node* holder) {
    advance();
    // Only the name is stored; whether such an item exists is not checked here.
    holder->D().itemNames().push_back(expectIdent());
}

Node* parseExit() {
    // Made before advance, while the current token is still "exit".
    Node* e = node_at(N_EXIT);
    advance();
    e->name = expectIdent();
    // A "{" after the arrow makes the destination a block kept in d(); otherwise it is a place
    // reference that may be indexed. An optional "if <c>" then goes to a, and an optional "else"
    // goes to b as a block or to c() as text. For exit north -> hall if lit else "Too dark.", name
    // is north, a is lit and c() holds the text.
    expectVal("->");
    if (is("{"))
        e->d() = parseBlock();
    else
        parsePlaceRefInto(e, PlaceInto::PLACE, true);
    if (is("if")) {
        advance();
        e->a = parseExpr();
    }
    if (is("else")) {
        advance();
        if (is("{"))
            e->b = parseBlock();
        else
            e->c() = parseProse("else", "the way out", e->name);
    }
    return e;
}

// "vehicle <name> ..." inside a room: a vehicle declared where it stands.
void parseParkedVehicle(Node* room) {
    Token kw = cur();
    advance();
    Str name = expectIdent();
    if (is("["))
        perr("\"%s\" is a series, so it belongs at top level and is parked one member at a time "
             "with `spawn %s[i] in <room>`",
             name, name);
    // A vehicle declared here needs a title after its name. A "}" or a word that starts a room
    // line directly after the name means the name stands bare, and parseExpr would otherwise try
    // to read that word as the title. This check turns that case into the explanatory error.
    if (is("}") || isWordIn(cur(), {"description", "dark", "exit", "item", "npc", "vehicle", "enemy",
                                    "on", "controls", "helm", "steers", "sees", "reaches"}))
        perr("\"%s\" has no description here — a vehicle is declared where it stands, the way a "
             "creature is: `vehicle %s \"The Car\" { description: \"...\" }`. The bare name no "
             "longer parks one declared elsewhere; that vehicle is put here with `spawn %s in "
             "<room>`",
             name, name, name);
    Node* v = declNodeAt(N_VEHICLE, kw);
    v->name = name;
    parseVehicleRest(v);
    // The new vehicle node is kept in the room's vehicles list, after parseVehicleRest has read
    // its title and body.
    room->D().vehicles().push_back(v);
}

// Each call reads exactly one line of a room's body, chosen by its first word, and parseRoom loops
// until "}". Single settings are overwritten by a repeat: controls, sees, reaches, dark and the
// plain description. Exits, items, people, vehicles, creatures and when-descriptions are appended
// in the order written.
void parseRoomLine(Node* r) {
    Decl& d = r->D();
    if (is("description")) {
        parseDescriptionLine(r, "room");
    } else if (is("controls")) {
        advance();
        expectVal(":");
        // The literal is checked before it is consumed, so anything other than true or false is
        // refused while still current, and only a valid value is advanced past.
        if (is("true"))
            d.controls() = true;
        else if (is("false"))
            d.controls() = false;
        else
            perr("\"controls:\" takes true or false");
        advance();
    } else if (is("sees")) {
        advance();
        expectVal("out");
        expectVal("if");
        d.seesOutIf() = parseExpr();
    } else if (is("reaches")) {
        advance();
        expectVal("out");
        expectVal("if");
        parseGuard(d, A_reachesOutIf, A_reachesOutElse, "reaches out if ... else", "room", r->name);
    } else if (is("dark")) {
        advance();
        expectVal("if");
        d.darkIf() = parseExpr();
    } else if (is("exit")) {
        // Exits go into the room's own items list, in the order written.
        r->items.push_back(parseExit());
    } else if (is("item")) {
        parseHeldItem(r);
    } else if (is("npc")) {
        parseHeldNpc(r);
    } else if (is("vehicle")) {
        parseParkedVehicle(r);
    } else if (is("enemy")) {
        // A creature inside a room is a full declaration, parsed exactly like a top-level one,
        // including its own Nesting level.
        d.enemies().push_back(parseEnemy());
    } else if (is("on")) {
        parseEventInto(d, {{"enter", A_onEnter}, {"exit", A_onExit}, {"turn", A_onTurn}},
                       "\"on %s\" is not valid on a room");
    } else if (is("steers")) {
        // These two words are refused with a message naming controls: and are not read as synonyms
        // for it.
        perr("\"steers:\" is \"controls:\" now -- one letter from the vehicle's \"steer:\" words and "
             "in the same declaration as them, which neither a reader nor this compiler could tell "
             "apart at a glance. The room has the controls; steering is what is done from them");
    } else if (is("helm")) {
        perr("\"helm:\" is \"controls:\" now -- a helm is a ship's, and most of the vehicles in this "
             "language are not ships: a lift, a cart and a van have controls and none of them has a "
             "helm");
    } else {
        perr("unexpected \"%s\" inside room \"%s\"", textOrQuery(cur()), r->name);
    }
}

void parseQuestionLine(Node* q) {
    Decl& d = q->D();
    // Unlike a room's, a question's description has no "when" form: "description when" is stopped
    // by expectVal(":").
    if (is("description")) {
        advance();
        expectVal(":");
        d.description() = parseProse("description:", "question", q->name);
    } else if (is("on")) {
        parseEventInto(d, {{"enter", A_onEnter}, {"answer", A_onAnswer}, {"exit", A_onExit}},
                       "\"on %s\" is not valid on a question (it has \"on enter\", \"on answer\" and "
                       "\"on exit\")");
    } else if (is("exit")) {
        // Words that belong to rooms get their own explanations here instead of the generic
        // message at the end.
        perr("a question has no exits — every line the player types there is an answer, so the way "
             "out is \"goto\" inside \"on answer\"");
    } else if (isWordIn(cur(), {"item", "npc", "enemy", "vehicle"})) {
        perr("a question holds no %s — nothing is in a question but the question", cur().text);
    } else if (is("dark")) {
        perr("a question is not a room and cannot be dark");
    } else {
        perr("unexpected \"%s\" inside question \"%s\"", textOrQuery(cur()), q->name);
    }
}

// The guard lines of an item: "<word> if <c>", optionally "else <text>".
struct ItemGuard {
    // One row per guard word: the slot for the condition, the slot for the refusal text, and the
    // label that parseProse uses in its messages.
    const char* word;
    DeclAttr cond;
    DeclAttr refusal;
    const char* label;
};
constexpr ItemGuard kItemGuards[] = {
    {"opens", A_opensIf, A_opensElse, "opens if ... else"},
    {"takes", A_takesIf, A_takesElse, "takes if ... else"},
    {"drops", A_dropsIf, A_dropsElse, "drops if ... else"},
    {"equips", A_equipsIf, A_equipsElse, "equips if ... else"},
    {"unequips", A_unequipsIf, A_unequipsElse, "unequips if ... else"},
};

// The guard line that starts at the current token, if any.
const ItemGuard* itemGuardHere() {
    // The "if" lookahead comes first, so a field line such as "open:" never matches a guard.
    // "open" also differs from "opens" because is() compares the whole text.
    if (!isAt(1, "if")) return nullptr;
    for (const ItemGuard& g : kItemGuards)
        if (is(g.word)) return &g;
    return nullptr;
}

// The value of "fixed:", "weapon:", "armor:" and "open:": true only for the literal true.
bool literalTrue() {
    // No error is raised for any other literal: false, a number or a text all give false, so
    // "fixed: 1" leaves the item not fixed.
    Node* v = parseLiteralValue();
    return v && v->kind == N_TRUTH && v->truth;
}

void parseItemLine(Node* it) {
    Decl& d = it->D();
    Str nm = it->name;
    if (field("count")) {
        d.count() = parseExpr();
    } else if (field("plural")) {
        d.plural() = parseProse("plural:", "item", nm);
    } else if (field("aliases")) {
        parseExprList(d.aliases());
    } else if (field("examine")) {
        d.examine() = parseProse("examine:", "item", nm);
    } else if (field("fixed")) {
        d.fixed() = literalTrue();
    } else if (field("weapon")) {
        d.weapon() = literalTrue();
    } else if (field("armor")) {
        d.armor() = literalTrue();
    } else if (field("open")) {
        // openWritten records that "open:" was written at all, so "open: false" can be told apart
        // from a missing line.
        d.openWritten() = true;
        d.open() = literalTrue();
    } else if (field("uses")) {
        d.uses() = parseExpr();
    } else if (field("empty")) {
        d.empty() = parseProse("empty:", "item", nm);
    } else if (field("damage")) {
        d.damage() = parseExpr();
    } else if (field("defense")) {
        d.defense() = parseExpr();
    } else if (field("text")) {
        d.text() = parseProse("text:", "item", nm);
    } else if (field("contains")) {
        // The list ends before the next "word:" line, an event block or a guard line, so
        // it may be empty.
        d.container() = true;
        // A name is read only while the current token is an identifier that does not start a
        // "word:" field, an "on" block or a guard line. For contains: key, coin followed by takes
        // if ..., both names are stored and the loop stops because no comma follows. contains:
        // followed directly by examine: leaves the list empty but still marks the item a
        // container. The names are raw token text and are not checked here.
        while (cur().kind == Token::IDENT && !isAt(1, ":") && !is("on") && !itemGuardHere()) {
            d.contents().push_back(advance().text);
            if (!is(",")) break;
            advance();
        }
    } else if (const ItemGuard* g = itemGuardHere()) {
        // Consumes the guard word and the "if" that itemGuardHere already saw.
        advance();
        advance();
        parseGuard(d, g->cond, g->refusal, g->label, "item", nm);
    } else if (is("opens")) {
        // Only "opens" has this branch; "takes", "drops" and the other guard words written without
        // "if" reach the generic error at the end.
        advance();
        expectVal("if");  // "opens" without "if": always an "expected" error here
    } else if (is("on")) {
        parseEventInto(d,
                       {{"take", A_onTake}, {"drop", A_onDrop}, {"use", A_onUse},
                        {"open", A_onOpen}, {"close", A_onClose}, {"read", A_onRead},
                        {"search", A_onSearch}, {"turn", A_onTurn}, {"equip", A_onEquip},
                        {"unequip", A_onUnequip}},
                       "\"on %s\" is not valid on an item");
    } else {
        perr("unexpected \"%s\" inside item \"%s\"", textOrQuery(cur()), nm);
    }
}

// "topic "w", "w" [suggest] [when <c>] { ... }" (the current token is topic).
Node* parseTopic() {
    // Reads one or more quoted words separated by commas, then "suggest" and "when", in that order
    // only, then the block. The block node itself becomes the topic: truth holds suggest, a holds
    // the condition (null when absent) and words holds the strings. topic "ship", "boat" suggest {
    // ... } gives two words, truth true and no condition.
    advance();
    StrList words;
    words.push_back(expectString());
    while (is(",")) {
        advance();
        words.push_back(expectString());
    }
    bool suggest = false;
    Node* when = nullptr;
    if (is("suggest")) {
        advance();
        suggest = true;
    }
    if (is("when")) {
        advance();
        when = parseExpr();
    }
    Node* topic = parseBlock();
    topic->D().words() = std::move(words);
    topic->truth = suggest;
    topic->a = when;
    return topic;
}

void parseNpcLine(Node* npc) {
    Decl& d = npc->D();
    if (field("dialogue")) {
        d.dialogue() = parseProse("dialogue:", "person", npc->name);
    } else if (field("examine")) {
        d.examine() = parseProse("examine:", "person", npc->name);
    } else if (field("aliases")) {
        parseExprList(d.aliases());
    } else if (is("topic")) {
        // Topics are appended in the order written; "otherwise" and the single fields are
        // overwritten by a repeat.
        d.topics().push_back(parseTopic());
    } else if (is("otherwise")) {
        advance();
        d.otherwise() = parseBlock();
    } else if (is("on")) {
        parseEventInto(d, {{"talk", A_onTalk}}, "only \"on talk\" is valid inside an npc block");
    } else {
        perr("unexpected \"%s\" inside npc \"%s\"", textOrQuery(cur()), npc->name);
    }
}

void parseEnemyLine(Node* e) {
    Decl& d = e->D();
    if (field("hp")) {
        d.hp() = parseExpr();
    } else if (field("attack")) {
        d.attack() = parseExpr();
    } else if (field("defense")) {
        d.defense() = parseExpr();
    } else if (field("aliases")) {
        parseExprList(d.aliases());
    } else if (field("examine")) {
        d.examine() = parseProse("examine:", "creature", e->name);
    } else if (field("hostile")) {
        d.hostile() = parseExpr();
    } else if (field("retaliates")) {
        d.retaliates() = parseExpr();
    } else if (field("ambush")) {
        d.ambush() = parseProse("ambush:", "creature", e->name);
    } else if (is("on")) {
        // Any word is taken as an event here; only three of them are a creature's.
        int line = cur().line;
        advance();
        Str word = expectIdent();
        // A_COUNT stands for "no slot". Unlike parseEventInto, this path checks the word before it
        // parses the block, so a wrong event is refused before any error inside its block.
        DeclAttr slot = A_COUNT;
        if (word == "defeat") slot = A_onDefeat;
        else if (word == "attack") slot = A_onAttack;
        else if (word == "turn") slot = A_onTurn;
        if (slot == A_COUNT)
            perrAt(line, "\"on %s\" is not valid on an enemy (use \"on defeat\" or \"on attack\")", word);
        d.setNode(slot, parseBlock());
    } else {
        perr("unexpected \"%s\" inside enemy \"%s\"", textOrQuery(cur()), e->name);
    }
}

void parseVehicleLine(Node* v) {
    Decl& d = v->D();
    Str nm = v->name;
    if (field("aliases")) {
        parseExprList(d.aliases());
    } else if (field("examine")) {
        d.examine() = parseProse("examine:", "vehicle", nm);
    } else if (is("description")) {
        parseDescriptionLine(v, "vehicle");
    } else if (is("boards")) {
        // "boards" and "bare" look ahead for "if" to give their own messages. "moves" and "sealed"
        // use expectVal, which reports the missing "if" in its own words.
        if (!isAt(1, "if"))
            perr("a vehicle has no \"boards:\" list — the words that reach it are its \"aliases:\", "
                 "the way an item's are, and any of them gets the player in: write `aliases: "
                 "\"car\", \"motor\"`. (`boards if <cond> else \"...\"` is the guard on getting in, "
                 "and is still here.)");
        advance();
        advance();
        parseGuard(d, A_boardsIf, A_boardsElse, "boards if ... else", "vehicle", nm);
    } else if (is("moves")) {
        advance();
        expectVal("if");
        parseGuard(d, A_movesIf, A_movesElse, "moves if ... else", "vehicle", nm);
    } else if (is("reaches")) {
        advance();
        expectVal("out");
        expectVal("if");
        parseGuard(d, A_reachesOutIf, A_reachesOutElse, "reaches out if ... else", "vehicle", nm);
    } else if (is("bare")) {
        if (!isAt(1, "if")) perr("`bare` takes a condition: `bare if <cond>`");
        advance();
        advance();
        d.bareIf() = parseExpr();
    } else if (is("sealed")) {
        advance();
        expectVal("if");
        d.sealedIf() = parseExpr();
    } else if (field("disembark")) {
        parseExprList(d.disembarkWords());
    } else if (field("steer")) {
        parseExprList(d.steerWords());
    } else if (is("item")) {
        parseHeldItem(v);
    } else if (is("room")) {
        // A room inside a vehicle is a whole room declaration, parsed recursively with its own
        // Nesting level and kept in the vehicle's rooms list.
        d.rooms().push_back(parseRoom());
    } else if (field("entry")) {
        // The entry is only a name here; nothing checks it against the vehicle's rooms at this
        // point.
        d.entry() = expectIdent();
    } else if (is("npc")) {
        parseHeldNpc(v);
    } else if (is("enemy")) {
        d.enemies().push_back(parseEnemy());
    } else if (is("on")) {
        parseEventInto(d,
                       {{"enter", A_onEnter}, {"exit", A_onExit}, {"turn", A_onTurn},
                        {"arrive", A_onArrive}},
                       "\"on %s\" is not valid on a vehicle — a vehicle has \"on enter\", \"on exit\", "
                       "\"on turn\" and \"on arrive\"");
    } else if (is("at")) {
        // These words are valid in other declarations, so each gets its own explanation instead of
        // the generic message below.
        perr("a vehicle does not say where it is; the room it is standing in does — write `vehicle "
             "%s` in that room, the way the room names the items lying in it and the people "
             "standing in it. A vehicle no room names is nowhere until `spawn` or `move` puts it "
             "somewhere",
             nm);
    } else if (is("out")) {
        perr("\"out:\" is no longer a vehicle's field -- the extra words that get the player out "
             "are \"disembark:\" now, because OUT is a room's way out again and cannot also be the "
             "engine's");
    } else if (is("dark")) {
        perr("a vehicle is a thing in a room, and a thing is not dark — the ROOM is, and `dark if` "
             "written there hides what is in it, this among them");
    } else if (is("exit")) {
        perr("a vehicle has no exits of its own — the ways out of a boat are the ways out of the "
             "water it is floating on. Write the exit on the room, and say who may take it: `exit "
             "sea -> open_water if aboard(%s) else \"You would have to swim.\"`",
             nm);
    } else if (is("vehicle")) {
        perr("a vehicle cannot hold another vehicle: only a room parks one, and a car on a ferry is "
             "not this version's answer");
    } else {
        perr("unexpected \"%s\" inside vehicle \"%s\"", textOrQuery(cur()), nm);
    }
}

}  // namespace

Node* parseRoom() {
    // The Nesting lives for the whole body, so every declaration nested inside the room counts one
    // level deeper. The loop needs no end-of-input check, because parseRoomLine finds no known
    // word in the END token and reports it.
    Nesting nesting;
    Node* r = declNode(N_ROOM);
    advance();
    r->name = expectIdent();
    parseTitleAndOpen(r);
    while (!is("}")) parseRoomLine(r);
    advance();
    return r;
}

Node* parseQuestion() {
    Nesting nesting;
    Node* q = declNode(N_QUESTION);
    advance();
    q->name = expectIdent();
    parseTitleAndOpen(q);
    while (!is("}")) parseQuestionLine(q);
    advance();
    return q;
}

Node* parseItem() {
    Nesting nesting;
    Node* it = declNode(N_ITEM);
    advance();
    it->name = expectIdent();
    // Unlike people, creatures and vehicles, an item is never a series.
    if (is("["))
        perr("an item is not a series — use \"count:\" for several of one thing, or declare them "
             "and write \"group %s { ... }\"",
             it->name);
    parseTitleAndOpen(it);
    while (!is("}")) parseItemLine(it);
    advance();
    return it;
}

void parseNpcBody(Node* npc) {
    // The Nesting is here and not in parseNpc, so a top-level person and one declared inside a
    // room or a vehicle through parseHeldNpc each count exactly one level.
    Nesting nesting;
    parseTitleAndOpen(npc);
    while (!is("}")) parseNpcLine(npc);
    advance();
}

Node* parseNpc() {
    Node* npc = declNode(N_NPC);
    advance();
    npc->name = expectIdent();
    // Only a top-level person may be a series; parseHeldNpc refuses "[" before it gets this far.
    parseSeriesLength(npc);
    parseNpcBody(npc);
    return npc;
}

Node* parseEnemy() {
    Nesting nesting;
    Node* e = declNode(N_ENEMY);
    advance();
    e->name = expectIdent();
    parseSeriesLength(e);
    parseTitleAndOpen(e);
    while (!is("}")) parseEnemyLine(e);
    advance();
    return e;
}

void parseVehicleRest(Node* v) {
    // Shared by parseVehicle and parseParkedVehicle, so both kinds of vehicle count one nesting
    // level for their body.
    Nesting nesting;
    parseTitleAndOpen(v);
    while (!is("}")) parseVehicleLine(v);
    advance();
}

Node* parseVehicle() {
    Node* v = declNode(N_VEHICLE);
    advance();
    v->name = expectIdent();
    parseSeriesLength(v);
    parseVehicleRest(v);
    return v;
}
