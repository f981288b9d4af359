// People: who is present, which person a typed phrase means, TALK, TOPICS and ASK with
// the exact and the forgiving pass over topic words, the topics already asked about, and
// the counts of people and creatures at a place.
#include <algorithm>
#include <iterator>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

#include "common/format.h"

namespace {

void appendList(IdList& out, const PlaceList* list) {
    if (list) out.insert(out.end(), list->begin(), list->end());
}

// The phrase equals the folded title, whole or without its leading article.
bool titleAnswers(std::string_view title, std::string_view phrase) {
    std::string t = commandFold(title);
    if (t == phrase) return true;
    size_t a = articleLength(t);
    return a > 0 && std::string_view(t).substr(a) == phrase;
}

// The phrase without a leading article, when something follows the article; else the
// phrase itself.
std::string_view withoutArticle(std::string_view phrase) {
    size_t a = articleLength(phrase);
    return a > 0 && a < phrase.size() ? phrase.substr(a) : phrase;
}

std::string askedEntry(int32_t npc, const Topic& topic) {
    std::string entry = npcAt(npc).name ? npcAt(npc).name : "";
    entry += '/';
    entry += topic.words.items[0];
    return entry;
}

void sayNoOne(std::string_view phrase) {
    outLine("There's no one called \"%.*s\" here.", static_cast<int>(phrase.size()), phrase.data());
}

// The person a typed phrase names for TALK, TOPICS and ASK, or -1 after saying why not.
int32_t personNamed(std::string_view phrase) {
    int32_t p = resolveNpc(phrase);
    if (p < 0 && !refuseThroughHull(phrase)) sayNoOne(phrase);
    return p;
}

// A topic word (folded) against the typed topic: itself, or its rest after a leading
// article, passes the test.
template <class Test> bool topicWordPasses(const std::string& word, Test test) {
    std::string folded = commandFold(word);
    if (test(std::string_view(folded))) return true;
    size_t a = articleLength(folded);
    return a > 0 && test(std::string_view(folded).substr(a));
}

// ---- Suggestions that come back -------------------------------------------------------------
//
// After every turn, a suggested topic of a person declared in a room whose "when" has
// turned false is forgotten as asked, so that it is suggested again once the condition
// holds. Only such topics that are among the asked ones can change that way, so the
// refresh looks at an index of exactly those (askedWatch), kept up to date by ASK and by
// the refresh itself and rebuilt when the asked topics were written whole (a restore).
// A condition that draws random numbers or calls a proc is evaluated after every turn
// all the same (restlessTopics), so that the generator and whatever the proc does come
// out as they would if every condition were looked at.

bool drawsOrCalls(const Expr* root) {
    std::vector<const Expr*> todo{root};
    while (!todo.empty()) {
        const Expr* e = todo.back();
        todo.pop_back();
        if (!e) continue;
        switch (e->kind) {
        case qfmt::E_RANDOM:
        case qfmt::E_RANDOM0:
        case qfmt::E_CHANCE:
        case qfmt::E_ONEOF:
        case qfmt::E_CALL: return true;
        default: break;
        }
        for (const Expr* child : {e->a, e->b, e->c, e->arg, e->placeArg}) todo.push_back(child);
        for (const Expr* item : e->items) todo.push_back(item);
    }
    return false;
}

bool comesBack(const Topic& t) { return t.suggest && t.when && !t.words.items.empty(); }

bool before(const TopicRef& x, const TopicRef& y) { return x.npc != y.npc ? x.npc < y.npc : x.topic < y.topic; }
bool same(const TopicRef& x, const TopicRef& y) { return x.npc == y.npc && x.topic == y.topic; }

// The topics of a person declared in a room that can come back and whose asked entry is
// "person/word", appended to out.
void topicsAskedAs(int32_t npc, std::string_view word, std::vector<TopicRef>& out) {
    if (npc < 0 || npc >= W->roomNpcCount || !validNpc(npc)) return;
    const std::vector<Topic>& topics = npcAt(npc).topics;
    for (size_t t = 0; t < topics.size(); t++)
        if (comesBack(topics[t]) && topics[t].words.items[0] == word) out.push_back(TopicRef{npc, static_cast<int32_t>(t)});
}

void watchAsked(std::vector<TopicRef> add) {
    std::vector<TopicRef>& watch = W->askedWatch;
    for (const TopicRef& r : add) {
        auto at = std::lower_bound(watch.begin(), watch.end(), r, before);
        if (at == watch.end() || !same(*at, r)) watch.insert(at, r);
    }
}

void indexTopics() {
    if (W->topicsIndexed && W->askedRewritesIndexed == W->askedTopics.rewrites) return;
    if (!W->topicsIndexed) {
        for (int32_t p = 0; p < W->roomNpcCount && validNpc(p); p++) {
            const std::vector<Topic>& topics = npcAt(p).topics;
            for (size_t t = 0; t < topics.size(); t++)
                if (comesBack(topics[t]) && drawsOrCalls(topics[t].when))
                    W->restlessTopics.push_back(TopicRef{p, static_cast<int32_t>(t)});
        }
    }
    W->topicsIndexed = true;
    W->askedRewritesIndexed = W->askedTopics.rewrites;
    std::vector<TopicRef> asked;
    for (const std::string& entry : W->askedTopics.items) {
        size_t slash = entry.find('/');
        if (slash != std::string::npos)
            topicsAskedAs(npcId(std::string_view(entry).substr(0, slash)), std::string_view(entry).substr(slash + 1), asked);
    }
    std::sort(asked.begin(), asked.end(), before);
    asked.erase(std::unique(asked.begin(), asked.end(), same), asked.end());
    W->askedWatch = std::move(asked);
}

// ASK remembers a topic as asked.
void rememberAsked(int32_t npc, const Topic& topic) {
    std::string entry = askedEntry(npc, topic);
    if (sv_has(W->askedTopics, entry)) return;
    indexTopics();
    sv_push(W->askedTopics, entry);
    std::vector<TopicRef> add;
    topicsAskedAs(npc, topic.words.items[0], add);
    watchAsked(std::move(add));
}

}  // namespace

// ---- Who is present -------------------------------------------------------------------------

IdList castWithin(bool creatures) {
    IdList out;
    if (!W) return out;
    int32_t v = playerVehicle();
    if (v >= 0 && !playerInHullRoom()) {
        if (currentRoomDark() || vehicleSealed()) return out;
        appendList(out, castListAt(PlaceRef::vehicle(v), creatures));
        if (!vehicleReachesOut()) return out;
    } else if (currentRoomDark()) {
        return out;
    }
    appendList(out, castListAt(PlaceRef::room(W->currentRoom), creatures));
    if (hullRoomReachesOut()) appendList(out, castListAt(PlaceRef::room(hullOuterRoom()), creatures));
    return out;
}

bool npcAnswersTo(int32_t npc, std::string_view phrase) {
    if (!W || !validNpc(npc)) return false;
    const Npc& p = npcAt(npc);
    if (p.name && phrase == p.name) return true;
    if (p.title && titleAnswers(npcTitle(npc), phrase)) return true;
    for (const std::string& alias : W->npcAliases[static_cast<size_t>(npc)].items)
        if (commandFold(alias) == phrase) return true;
    return false;
}

int32_t resolveNpc(std::string_view phrase) {
    if (phrase.empty() || !W || vehicleSealed()) return -1;
    IdList here = castWithin(false);
    for (int32_t p : here)
        if (npcAnswersTo(p, phrase)) return p;
    std::string_view rest = withoutArticle(phrase);
    if (rest.size() < phrase.size())
        for (int32_t p : here)
            if (npcAnswersTo(p, rest)) return p;
    return -1;
}

bool refuseThroughHull(std::string_view phrase) {
    if (!W || playerVehicle() < 0 || playerInHullRoom()) return false;
    if (vehicleSealed() || vehicleReachesOut() || currentRoomDark()) return false;
    const PlaceList* room = castListAt(PlaceRef::room(W->currentRoom), false);
    if (!room) return false;
    std::string_view rest = withoutArticle(phrase);
    for (int32_t p : *room)
        if (npcAnswersTo(p, phrase) || npcAnswersTo(p, rest)) {
            sayOutOfReach();
            return true;
        }
    return false;
}

// ---- Counting people and creatures at a place -----------------------------------------------------

int castCountOrName(PlaceRef place, bool creatures, int n, int32_t* who) {
    if (who) *who = -1;
    if (!W) return 0;
    int count = 0;
    auto visit = [&](const PlaceList* list) {
        if (!list) return;
        for (int32_t x : *list) {
            if (creatures && !(W->enemies[static_cast<size_t>(x)].hp > 0)) continue;
            if (count == n && who) *who = x;
            count++;
        }
    };
    if (place.kind == PlaceRef::VEHICLE && vehicleHasRooms(place.index)) {
        for (int32_t room : W->hullRooms[static_cast<size_t>(place.index)])
            visit(castListAt(PlaceRef::room(room), creatures));
    } else {
        visit(castListAt(place, creatures));
    }
    return count;
}

// ---- Topics ---------------------------------------------------------------------------------------

bool nearlySameWord(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty() || a == b) return false;
    auto stem = [](std::string_view w) { return w.size() >= 2 && w.back() == 's' ? w.substr(0, w.size() - 1) : w; };
    if (stem(a) == stem(b)) return true;
    std::string_view shorter = a.size() < b.size() ? a : b, longer = a.size() < b.size() ? b : a;
    return shorter.size() >= 4 && longer.substr(0, shorter.size()) == shorter;
}

bool topicSuggestable(int32_t npc, const Topic& topic) {
    if (!W || !validNpc(npc) || !topic.suggest || topic.words.items.empty()) return false;
    if (topic.when && !evalTruth(topic.when)) return false;
    return !sv_has(W->askedTopics, askedEntry(npc, topic));
}

int listTopicsFor(int32_t npc) {
    if (!W || !validNpc(npc)) return 0;
    std::string list;
    int listed = 0;
    for (const Topic& t : npcAt(npc).topics) {
        if (!topicSuggestable(npc, t)) continue;
        if (listed++ > 0) list += ", ";
        list += t.words.items[0];
    }
    if (listed > 0) outLine("%s will talk about: %s.", npcTitle(npc).c_str(), list.c_str());
    return listed;
}

void refreshTopicSuggestions() {
    if (!W) return;
    indexTopics();
    if (W->askedWatch.empty() && W->restlessTopics.empty()) return;
    std::vector<TopicRef> todo;
    std::merge(W->askedWatch.begin(), W->askedWatch.end(), W->restlessTopics.begin(), W->restlessTopics.end(),
               std::back_inserter(todo), before);
    todo.erase(std::unique(todo.begin(), todo.end(), same), todo.end());
    for (const TopicRef& r : todo) {
        const Topic& topic = npcAt(r.npc).topics[static_cast<size_t>(r.topic)];
        if (evalTruth(topic.when)) continue;
        // Forgotten: every topic of this person asked under the same word leaves the
        // index with the entry.
        const std::string& word = topic.words.items[0];
        if (!std::binary_search(W->askedWatch.begin(), W->askedWatch.end(), r, before)) continue;
        sv_remove(W->askedTopics, askedEntry(r.npc, topic));
        std::erase_if(W->askedWatch, [&](const TopicRef& w) {
            return w.npc == r.npc && npcAt(w.npc).topics[static_cast<size_t>(w.topic)].words.items[0] == word;
        });
    }
}

// ---- TALK, TOPICS, ASK -------------------------------------------------------------------------

void v_talk(std::string_view phrase) {
    if (!W) return;
    if (phrase.empty()) {
        outRaw("Talk to whom?");
        return;
    }
    int32_t p = personNamed(phrase);
    if (p < 0) return;
    const Npc& npc = npcAt(p);
    if (npc.dialogue) outText(npc.dialogue);
    if (npc.onTalk.present) execBlock(npc.onTalk);
}

void v_topics(std::string_view phrase) {
    if (!W) return;
    if (!phrase.empty()) {
        int32_t p = personNamed(phrase);
        if (p >= 0 && listTopicsFor(p) == 0)
            outLine("Nothing springs to mind to ask %s about.", npcTitle(p).c_str());
        return;
    }
    int people = 0, listed = 0;
    for (int32_t p : castWithin(false)) {
        if (!validNpc(p)) continue;
        people++;
        listed += listTopicsFor(p);
    }
    if (people == 0) outRaw("There is nobody here to ask.");
    else if (listed == 0) outRaw("Nothing springs to mind to ask anybody here about.");
}

void v_ask() {
    if (!W) return;
    std::string who = W->noun;
    if (who.empty()) {
        outRaw("Ask whom about what?");
        return;
    }
    int32_t p = personNamed(who);
    if (p < 0) return;
    std::string topicPhrase = W->other.substr(articleLength(W->other));
    if (topicPhrase.empty()) {
        outLine("Ask %s about what?", npcTitle(p).c_str());
        return;
    }
    const Npc& npc = npcAt(p);
    auto same = [&](std::string_view word) { return word == topicPhrase; };
    for (const Topic& t : npc.topics)
        for (const std::string& word : t.words.items) {
            if (!topicWordPasses(word, same)) continue;
            rememberAsked(p, t);
            execBlock(t.body);
            return;
        }
    auto near = [&](std::string_view word) { return nearlySameWord(word, topicPhrase); };
    bool nearTopic = false;
    for (const Topic& t : npc.topics) {
        for (const std::string& word : t.words.items)
            if (topicWordPasses(word, near)) {
                nearTopic = true;
                break;
            }
        if (nearTopic) break;
    }
    if (npc.otherwise.present) execBlock(npc.otherwise);
    if (nearTopic) outRaw("(You have the right idea. Try another word for it.)");
    else if (!npc.otherwise.present) outLine("%s has nothing to say about that.", npcTitle(p).c_str());
}
