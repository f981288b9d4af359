// Saving and restoring a story: the world state W as one JSON object whose keys are the
// state's fields, things named by their declared names. The SAVE and RESTORE (LOAD)
// commands are v_save and v_restore (player/world/verbs.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The default file of SAVE and RESTORE.
inline constexpr const char* kDefaultSaveName = "quelta.save";
// A save file larger than this is not read.
inline constexpr size_t kMaxSaveBytes = size_t{256} << 20;

// The whole save file for the current state ("{}" only if it could not be built).
std::string worldSaveJSON();

// Restores a save into the running game, in place: 1 restored; 0 not a valid save
// (state unchanged); -1 a save for another game (state unchanged), with *savedTitle set
// to the save's title (at most 255 bytes, cut at a character) when the titles differ, and
// left empty when the save names a room, item, person, creature or vehicle this game does
// not have. Everything is checked before the first change.
int worldLoadJSON(std::string_view text, std::optional<std::string>* savedTitle = nullptr);

// Writes a whole file so that it is either replaced completely or left as it was: a
// regular file (also one reached through a symbolic link) is written to a temporary file
// in its directory, flushed to disk and renamed over it, keeping its permissions; a
// device or pipe is written directly. False when anything failed.
bool saveWriteFile(const std::string& path, std::string_view text);
