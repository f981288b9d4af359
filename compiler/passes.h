// Whole-program passes: local names (per file), enum numbering, record starts, length
// folding, parked vehicles, series expansion, hull rooms; and the collected game.
#pragma once

#include <string>

#include "compiler/tree.h"

// Local names of one file, run right after the file is parsed.
void scopeFile(Node* fileProgram, Str path);

// The passes over the spliced program, in the order the driver runs them.
void checkEnums(Node* program);
void expandRecords(Node* program);
void foldLengths(Node* program);
void placeVehicles(Node* program);
void expandSeries(Node* program);
void scopeHullRooms(Node* program);
void hoistVehicleRooms(Node* program);

// Summary of a checked program, read by the checker and the emitter.
struct CollectedGame {
    Str title;                      // "Untitled Game" when none was declared
    Str start;                      // absent when no start: was declared
    NodeList flags;
    NodeList places;                // rooms and questions, program order
    NodeList items;
    NodeList npcs;                  // series members included, series declarations not
    NodeList enemies;
    NodeList vehicles;
    NodeList stats, scenes, verbs, procs, regions;
    Node* player = nullptr;
    Node* onDeath = nullptr;
    Node* onTurn = nullptr;
    bool hasSeed = false;
    double seed = 0;
    Str intro;                      // absent when no intro: was declared
    int statusMask = 0;
    bool hideHp = false, hideAttack = false, hideDefense = false;
    bool hideScore = false, hideEquipped = false, hideTurns = false;
};

CollectedGame collectGame(Node* program);

// Lookups (also used by the checker).
Node* recordIn(const NodeList& decls, Str name);
int recordFieldIndex(const Node* record, Str field);
Node* recordFresh(const Node* record);
Node* enumIn(const NodeList& decls, Str name);
Node* enumMemberIn(const Node* en, Str name);
std::string enumNamesOf(const Node* en, size_t size);
std::string recordFieldsOf(const Node* record, size_t size);
Str seriesMemberName(Str name, long long n);

// Forget the passes' process-wide state (file tags; tests and fuzzing).
void passesReset();
