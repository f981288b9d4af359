// Shared by the declaration parser's files: decl.cpp (the loop and dispatch),
// places.cpp (places and things) and settings.cpp (settings, flags, code, collections).
#pragma once

#include <initializer_list>

#include "compiler/parser/internal.h"

// decl.cpp
Node* declNode(NodeKind kind);
Node* declNodeAt(NodeKind kind, const Token& at);
bool isWordIn(const Token& t, std::initializer_list<const char*> words);
Str textOrQuery(const Token& t);
void parseExprList(NodeList& into);
void enterDeclNesting();
void leaveDeclNesting();

// places.cpp
Node* parseRoom();
Node* parseQuestion();
Node* parseItem();
Node* parseNpc();
Node* parseEnemy();
Node* parseVehicle();
void parseNpcBody(Node* npc);
void parseVehicleRest(Node* vehicle);

// settings.cpp
Node* parseTitleDecl();
Node* parseStartDecl();
Node* parseFlagDecl();
Node* parsePlayerDecl();
Node* parseStatDecl();
Node* parseSeedDecl();
Node* parseStatusDecl();
Node* parseVerbDecl();
Node* parseProcDecl();
Node* parseGroupDecl();
Node* parseEnumDecl();
Node* parseRecordDecl();
Node* parseRegionDecl();
Node* parseSceneDecl();
Node* parseIntroDecl();
Node* parseTopEventDecl();
Node* parseIncludeDecl();
[[noreturn]] void refuseTurnsDecl();
