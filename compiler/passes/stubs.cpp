/*
 * Gives every pass and lookup an inert body so the loader links and runs: passes change nothing,
 * lookups find nothing (null, -1 or empty text), and a fresh record is an empty list node.
 */
#include "compiler/passes.h"

// Placeholders until the passes land.
void scopeFile(Node*, Str) {}
void checkEnums(Node*) {}
void expandRecords(Node*) {}
void foldLengths(Node*) {}
void placeVehicles(Node*) {}
void expandSeries(Node*) {}
void scopeHullRooms(Node*) {}
void hoistVehicleRooms(Node*) {}
CollectedGame collectGame(Node*) { return {}; }
Node* recordIn(const NodeList&, Str) { return nullptr; }
int recordFieldIndex(const Node*, Str) { return -1; }
Node* recordFresh(const Node*) { return node_new(N_LIST); }
Node* enumIn(const NodeList&, Str) { return nullptr; }
Node* enumMemberIn(const Node*, Str) { return nullptr; }
std::string enumNamesOf(const Node*, size_t) { return {}; }
std::string recordFieldsOf(const Node*, size_t) { return {}; }
// Forms member names the way series expansion does: name "guard" with 3 gives "guard#3".
Str seriesMemberName(Str name, long long n) { return keepf("%s#%lld", cstr(name), n); }
void passesReset() {}
