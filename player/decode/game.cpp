// The loaded game's name lookups and its release.
#include <cstring>

#include "player/decode/internal.h"

// Builds hash indexes from each name to its position for the loaded game's rooms, items, people,
// creatures, regions and vehicles, and answers lookups by name through them. buildIndexes must run
// only after the record vectors are final, because each key is a string_view into a record's own
// name and each value is a position in its vector. Each find function returns null for a null
// game, a null name or an unknown name. G is the game that vehicleIndex reads, and gameFree clears
// it when it frees that same game.
Game* G = nullptr;

namespace qdecode {

namespace {

// Maps each name to the position of its first record, so that a lookup gives the same
// answer as a scan in array order.
template <class T, class NameOf>
void indexNames(std::unordered_map<std::string_view, int>& index, const std::vector<T>& v,
                NameOf nameOf) {
    index.reserve(v.size());
    for (size_t i = 0; i < v.size(); i++) {
        const char* name = nameOf(v[i]);
        // emplace keeps the existing entry when a name repeats, so rooms named "hall" at positions
        // 0 and 3 index as hall→0. A null name is left out and cannot be found.
        if (name) index.emplace(name, static_cast<int>(i));
    }
}

}  // namespace

void buildIndexes(Game& g) {
    indexNames(g.roomIndex, g.rooms, [](const Room& x) { return x.name; });
    indexNames(g.itemIndex, g.items, [](const Item& x) { return x.name; });
    // npcs and enemies hold pointers that readSections collects, so the name is reached through
    // ->.
    indexNames(g.npcIndex, g.npcs, [](const Npc* x) { return x->name; });
    indexNames(g.enemyIndex, g.enemies, [](const Enemy* x) { return x->name; });
    indexNames(g.regionIndex, g.regions, [](const Region& x) { return x.name; });
    indexNames(g.vehicleIndexOf, g.vehicles, [](const Vehicle& x) { return x.name; });
    // A room listed by two regions maps to the first region that lists it. The keys view the
    // regions' own strings, so the regions must not change after this.
    for (size_t i = 0; i < g.regions.size(); i++)
        for (const std::string& room : g.regions[i].rooms.items)
            g.regionOfRoomIndex.emplace(std::string_view(room.c_str()), static_cast<int>(i));
}

}  // namespace qdecode

namespace {

int lookup(const std::unordered_map<std::string_view, int>& index, const char* name) {
    if (!name) return -1;
    auto it = index.find(std::string_view(name));
    return it == index.end() ? -1 : it->second;
}

}  // namespace

Room* findRoom(const Game* game, const char* name) {
    if (!game) return nullptr;
    int i = lookup(game->roomIndex, name);
    // The const_cast lets a lookup through a const Game return a record the caller can change.
    return i < 0 ? nullptr : const_cast<Room*>(&game->rooms[static_cast<size_t>(i)]);
}

Item* findItem(const Game* game, const char* name) {
    if (!game) return nullptr;
    int i = lookup(game->itemIndex, name);
    return i < 0 ? nullptr : const_cast<Item*>(&game->items[static_cast<size_t>(i)]);
}

Npc* findNpc(const Game* game, const char* name) {
    if (!game) return nullptr;
    int i = lookup(game->npcIndex, name);
    // npcs already stores pointers, so the element itself is the result.
    return i < 0 ? nullptr : game->npcs[static_cast<size_t>(i)];
}

Enemy* findEnemy(const Game* game, const char* name) {
    if (!game) return nullptr;
    int i = lookup(game->enemyIndex, name);
    return i < 0 ? nullptr : game->enemies[static_cast<size_t>(i)];
}

Region* findRegion(const Game* game, const char* name) {
    if (!game) return nullptr;
    int i = lookup(game->regionIndex, name);
    return i < 0 ? nullptr : const_cast<Region*>(&game->regions[static_cast<size_t>(i)]);
}

Vehicle* findVehicle(const Game* game, const char* name) {
    if (!game) return nullptr;
    int i = lookup(game->vehicleIndexOf, name);
    return i < 0 ? nullptr : const_cast<Vehicle*>(&game->vehicles[static_cast<size_t>(i)]);
}

const char* regionOfRoom(const Game* game, const char* room) {
    if (!game) return nullptr;
    int i = lookup(game->regionOfRoomIndex, room);
    // Returns the region's name, not its position.
    return i < 0 ? nullptr : game->regions[static_cast<size_t>(i)].name;
}

// Reads the global G rather than a passed game. Returns -1 when no game is loaded or the name is
// unknown.
int vehicleIndex(const char* name) { return G ? lookup(G->vehicleIndexOf, name) : -1; }

void gameFree(Game* game) {
    if (!game) return;
    if (G == game) G = nullptr;
    delete game;
}
