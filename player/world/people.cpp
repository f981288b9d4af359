// People: which topics are suggested again after every turn.
#include <algorithm>

#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"

// A suggested topic that was asked about is suggested again once its "when" condition
// has been false after a turn. Only topics already asked about can change, so the work
// follows the asked topics, not the people of the world; the conditions are evaluated in
// the order of the people declared inside rooms and of their topics.
void refreshTopicSuggestions() {
    if (!W || W->askedTopics.items.empty()) return;
    struct Candidate {
        int32_t npc;
        size_t topic;
        std::string entry;
    };
    std::vector<Candidate> todo;
    for (const std::string& entry : W->askedTopics.items) {
        size_t slash = entry.find('/');
        if (slash == std::string::npos) continue;
        int32_t npc = npcId(std::string_view(entry).substr(0, slash));
        if (npc < 0 || npc >= W->roomNpcCount) continue;
        std::string_view word = std::string_view(entry).substr(slash + 1);
        const std::vector<Topic>& topics = npcAt(npc).topics;
        for (size_t t = 0; t < topics.size(); t++)
            if (topics[t].suggest && topics[t].when && !topics[t].words.items.empty() && topics[t].words.items[0] == word)
                todo.push_back(Candidate{npc, t, entry});
    }
    std::sort(todo.begin(), todo.end(),
              [](const Candidate& a, const Candidate& b) { return a.npc != b.npc ? a.npc < b.npc : a.topic < b.topic; });
    todo.erase(std::unique(todo.begin(), todo.end(),
                           [](const Candidate& a, const Candidate& b) { return a.npc == b.npc && a.topic == b.topic; }),
               todo.end());
    for (const Candidate& c : todo)
        if (!evalTruth(npcAt(c.npc).topics[c.topic].when)) sv_remove(W->askedTopics, c.entry);
}
