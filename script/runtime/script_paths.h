#pragma once
// The folders scripts name files in, and the one resolver through which
// every path that a script gives reaches the system.
//
// A scene package comes from anywhere, and its script names files to read,
// write, create, copy and list. Whatever text the script composes, the
// system is only asked about places below three roots:
//   - the scene folder: the folder of the scene file that the player loaded
//     (set by the loader with ScriptSetSceneRoot; a script cannot move it),
//   - the data folder `ExecutablePath`, the second line of the player's
//     configuration,
//   - the player's private temporary folder
//     `TEMPORARY_DIRECTORY_FOR_FILES_SLEEP_PACK` (foundation/paths.h).
// An empty root is no root. The folder texts below keep their own text
// rules (a script may set them to anything); the resolver judges the path
// they compose, not the texts.
#include <cstddef>

#include "foundation/paths.h"

constexpr int SCRIPT_FOLDER_SIZE = 1024;

// The scene folder followed by "/": put in front of the relative names of
// the file built-ins. The loader sets it with the root; `setCurrentPath`
// sets it to whatever a script passes.
extern char SCENE_FOLDER_PREFIX[SCRIPT_FOLDER_SIZE];
// The script's current folder, without a trailing slash: include files,
// listings and the folder built-ins work there.
extern char current_path[SCRIPT_FOLDER_SIZE];
// A second current folder, the textures' one: empty unless set.
extern char current_path_textures[SCRIPT_FOLDER_SIZE];
// current_path as it was when the scene script started; restored when it stops.
extern char backup_current_path[SCRIPT_FOLDER_SIZE];
// The data folder, the second configuration line (logs and presets).
extern char ExecutablePath[SCRIPT_FOLDER_SIZE];

// The base below which fileTemporary makes its named folder (empty: the
// private temporary folder), and that named folder with a trailing slash
// once made (then fileOpenTemporary opens there instead of the scene folder).
extern char TEMPORARY_DIRECTORY_FOR_SAVING[4096];
extern char TEMPORARY_DIRECTORY_FOR_SAVING_NAMED[4096];

// Makes folder the scene root (the folder of the scene file now running);
// SCENE_FOLDER_PREFIX is left to the caller. False, with the root empty,
// when the folder does not fit.
bool ScriptSetSceneRoot(const char* folder);
const char* ScriptSceneRoot();

// How ScriptResolvePath composes base and name.
enum ScriptPathFlags : unsigned {
  SCRIPT_PATH_PLAIN = 0,        // base + name ("%s%s")
  SCRIPT_PATH_SLASH = 1,        // base + "/" + name ("%s/%s")
  SCRIPT_PATH_BACKSLASHES = 2,  // every backslash of the composed text becomes a slash
};

// Turns a name that a script gives into the path the system is asked
// about, or refuses it. The composed text is base and name as flags say
// (base may be empty or null: the name alone, relative to the working
// directory or absolute). Refused, with out empty:
//   - no name, an empty name, or a name with a ".." component (either
//     separator counts);
//   - a name that starts with a separator while base is not empty;
//   - a composed text of cap bytes or more;
//   - a composed path that, made absolute, normalised and with its existing
//     leading part resolved through symbolic links, lies below none of the
//     roots (the roots resolved the same way).
// On success out holds that resolved absolute path: the caller opens,
// creates or lists exactly it. Reads the file system (realpath), creates
// and changes nothing, keeps no state: safe from any thread while nobody
// writes the folder texts.
bool ScriptResolvePath(char* out, std::size_t cap, const char* base, const char* name,
                       unsigned flags = SCRIPT_PATH_PLAIN);
