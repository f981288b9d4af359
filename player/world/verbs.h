// The built-in verbs that the command handler dispatches to (the table is in
// dispatch.cpp). Each reads its object phrase as given; verbs of two things read the
// published phrases W->noun and W->other. Every verb prints its own messages, including
// the one for a missing phrase where it has one; the handler decides about the turn.
#pragma once

#include <cstdint>
#include <string_view>

// Looking (look.cpp).
void look();
void v_examine(std::string_view phrase);

// Items (Part of the item verbs).
void v_take(std::string_view phrase);
void v_takeFrom(std::string_view phrase, std::string_view container);  // TAKE with a second phrase
void v_drop(std::string_view phrase);
void v_put();  // reads W->noun and W->other
void v_open(std::string_view phrase);
void v_close(std::string_view phrase);
void v_read(std::string_view phrase);
void v_search(std::string_view phrase);
void v_use(std::string_view phrase);
void v_inventory();

// Movement.
void v_go(std::string_view direction);

// People.
void v_talk(std::string_view phrase);
void v_topics(std::string_view phrase);
void v_ask();  // reads W->noun (the person) and W->other (the topic)

// Combat and equipment.
void v_attack(std::string_view phrase);
void v_equip(std::string_view phrase);
void v_unequip(std::string_view phrase);

// Vehicles (boardVehicle and leaveVehicle are in engine.h: the game's statements use them).
void v_steer(std::string_view phrase);

// Help and status.
void v_help();
void v_status();
bool statusIsEmpty();

// Save and restore: the whole command as typed, and the text after its first word.
void v_save(std::string_view command, std::string_view rest);
void v_restore(std::string_view command, std::string_view rest);
