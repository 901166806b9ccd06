#include "tools/docs_edit.h"

#include <cstring>
#include <string>

#include "scene/edit/edit_command.h"
#include "scene/edit/edit_command_words.h"
#include "script/runtime/registry.h"

namespace {

// The prototype the registry gives a built-in, or the name itself.
std::string prototype(const char* name) {
  const int row = qor::registry::find_builtin(name);
  return row >= 0 ? Translate[row].name : name;
}

const char* const kIntro =
    "# The edit command language\n"
    "\n"
    "Written by `tools/docs_gen` from the interpreter's word table\n"
    "(`scene/edit/edit_command_words.inc`) and its numbered-command keys\n"
    "(`script_strings`): do not edit it by hand. After a change to the table run\n"
    "`cmake --build build --target docs_gen && build/tools/docs_gen .`; CI checks\n"
    "that this file is what the tool writes.\n"
    "\n"
    "A scene script edits the meshes of the running scene with short command lines\n"
    "such as `ADD CUBE 2 2 2`, `BEVEL` or `SET EXTERIOR`. The player runs them; the\n"
    "built-ins are bound there (`qorscript` has no scene and answers their failure\n"
    "value).\n"
    "\n"
    "## Sending command lines\n"
    "\n";

const char* const kLines =
    "\n"
    "A batch holds at most 512 lines of at most 127 characters; a longer line or\n"
    "a line past the 512th is not stored and GenScriptAdd answers -1. A text with\n"
    "line feeds is split into lines, each without its leading tabs and spaces,\n"
    "empty pieces dropped. GenScriptDo runs the stored lines in order on the scene\n"
    "that runs the script, sets the generation style and position mode back to 0,\n"
    "gives the added objects it made their bounding boxes and lights, and keeps the\n"
    "batch: a second GenScriptDo runs it again.\n"
    "\n"
    "## Lines and words\n"
    "\n"
    "- A line loses its tabs, carriage returns and line feeds and is cut into words\n"
    "  at single spaces outside parentheses: two spaces give an empty word, and\n"
    "  `(1 2)` is one word. Word 1 is the command word, the words after it its\n"
    "  arguments; a word the line does not have reads as empty.\n"
    "- Command words are capitals and compared exactly: `set exterior` is no\n"
    "  command, and the log says so (\"command words are upper case: write SET\").\n"
    "- Numbers are read as C's `%d` and `%f` read them; an empty or non-numeric word\n"
    "  leaves the preset the tables give.\n"
    "- The active table is the world objects, or the added objects while\n"
    "  `TOGGLE ADDED` is on. The current object is entry `SelectedObject` of the\n"
    "  active table; ADD and the other object-making commands make their new object\n"
    "  current and the one before it the previous object (`PreviousSelectedObject`),\n"
    "  which the two-object commands (booleans, alignments, exchanges) take as their\n"
    "  second operand. `SELECTED n` makes object n current. ADD places its object\n"
    "  where the current object stands and makes the world table active again\n"
    "  (after `CONVERT_TO_ADDED` made the added table active), as every command\n"
    "  that makes a new world object current does (CLOUDS, the generators,\n"
    "  DETACH, MERGE, a merged IMPORT3D).\n"
    "- `TOGGLE SELECTION` switches multiple selection on: the commands whose \"acts\n"
    "  on\" reads *targets* then work on every selected object of the active table,\n"
    "  otherwise on the current object. *Current-checked* means the current object\n"
    "  taken only when `SelectedObject` lies inside the active table.\n"
    "- Every line marks its targets as modified, whatever it does, and the scene\n"
    "  rebuilds their drawing data. World objects a script makes while the scene\n"
    "  plays are not drawn: `CONVERT_TO_ADDED` moves them to the added objects,\n"
    "  which are.\n"
    "- A command *ends* the line, or *continues*: the later tests still see the\n"
    "  line, none takes it, and it ends as not recognised. A line no command takes\n"
    "  changes nothing but the modified marks, and the log says why (below): its\n"
    "  word 1 is no command, is written in small letters, is empty (a blank before\n"
    "  it), or is `UNDO`, which undoes nothing; or its word 2 is none of those its\n"
    "  command word takes (`SET EXTERIOUR`: the log names `EMPTY`, `PLAIN`, ...).\n"
    "- A number word with no value in its type (`nan`, `inf`, `1e39`, or a whole\n"
    "  number past the int range where the command reads an int; where it reads\n"
    "  a float, `10000000000` is the float 1e10) refuses the whole line before it\n"
    "  marks or changes anything. So does a number with a fraction or an exponent\n"
    "  where the command reads a whole number (`ROT X 45.5`: the angle is in whole\n"
    "  degrees), and a word after the last one the command reads (`MOVETO 1 2 3 4`,\n"
    "  `ROT X 10 20`; `DELETE 2` deletes no object 2: DELETE acts on the current\n"
    "  object, so `SELECTED 2` comes first). ADD, MOVETO, EULERS, SELECTED, ATTR, ROT,\n"
    "  SCALE MUL, BOOLEAN, TEXTURE, CREATETAG, the generators and the fracture\n"
    "  words refuse the lines they cannot carry out (a missing number, one that is\n"
    "  not a number, an object or bank that is not there); the log says each\n"
    "  refused line once in a scene run (a LOOP may send it every frame):\n"
    "  `edit command refused: \"LINE\": the reason`. A command whose \"acts on\"\n"
    "  reads *targets*, *selected or current*, *current*, *current object* or\n"
    "  *current-checked* and that finds no such object is refused the same way\n"
    "  (`there is no current world object`, or under multiple selection `no world\n"
    "  object is selected`); a command that ends the line still counts as taken.\n"
    "  Other commands whose object, number or condition is missing do nothing,\n"
    "  silently (the lists after each table say where).\n"
    "- A refused line that chooses what the later lines act on chooses nothing:\n"
    "  `SELECTED`, `WOS`, `TOGGLE`, `SETSEL`, `SELECTLIGHT`, `GETBANK`, the\n"
    "  `SELECT...` and `ALL...` selections, `INVSELECTION`, the conversions,\n"
    "  `ADD`, `DUPLICATE` and `CLOUDS` (which make their new object current),\n"
    "  refused by the frame (a number, a word too many) or by the command\n"
    "  (a missing, non-numeric or out-of-range number, a name or text that no\n"
    "  object has, a shape its numbers do not make), leave no object current and\n"
    "  none previous (`SelectedObject` and `PreviousSelectedObject` -1), no\n"
    "  selection flag set and no light selected (`SelectedLight` -1); the tables,\n"
    "  the toggles and the banks stay as they were. The log line ends \"; now no\n"
    "  object is current or selected (SELECTED n makes object n current)\", and the\n"
    "  lines after it are refused (`there is no current added object`) until a\n"
    "  line chooses again: `SETSEL ADDED`, `SELECTED 7`, `MOVETO 9 9 9`, `DELETE`\n"
    "  on one added object moves and deletes nothing.\n"
    "\n"
    "## A worked example\n"
    "\n"
    "`tools/examples/second.txt` models a small scene when it opens (a test plays\n"
    "it headless and checks what it built):\n"
    "\n";

const char* const kExampleAfter =
    "\n"
    "Pack it and play it as the README's guide does:\n"
    "\n"
    "    build/tools/qorpack tools/examples/second.txt second.qor\n"
    "    build/player/QORPlayer/QORPlayer second.qor\n"
    "\n"
    "It leaves eight added objects: the bevelled cube with the sphere cut out of it,\n"
    "what the cut kept of the sphere (the part inside the cube, which lines the\n"
    "hollow), the model cube and the five grid copies of it 0.6 apart.\n";

const char* const kSolids =
    "\n"
    "## Solids: booleans, merges and holes\n"
    "\n"
    "A boolean takes the current world object (A) and the previous one (B) and\n"
    "builds the solid of each from its faces and its kind (`CObject3D::Status`:\n"
    "0 EMPTY, 1 PLAIN, 2 EXTERIOR): an EMPTY operand as its faces stand, any other\n"
    "turned. What counts is the kind together with the way the faces point, the\n"
    "*operand kind*:\n"
    "\n"
    "- a *body*: EMPTY with its faces pointing in, or PLAIN or EXTERIOR with its\n"
    "  faces pointing out. `ADD CUBE`, `ADD CYLINDER`, `ADD PRISM`, `ADD TUNNEL` and\n"
    "  `ADD STAIRS1`/`STAIRS2` make EMPTY objects whose faces point in (rooms), and\n"
    "  so bodies; `ADD ENVIRO` makes a PLAIN one whose faces point out, a body too.\n"
    "- a *cutter*: the other two pairs. `ADD SPHERE`, `ADD CONE`, `ADD TORUS`, `ADD ARC`\n"
    "  and `ADD HALFPIPE` make PLAIN objects whose faces point in: cutters.\n"
    "\n"
    "`SET EMPTY`, `SET PLAIN` and `SET EXTERIOR` keep the operand kind: they turn the\n"
    "faces over when the kind changes between EMPTY and another. `ATTR n` sets the\n"
    "kind and leaves the faces, so `ATTR 1` makes a cutter of an `ADD CUBE` and\n"
    "`ATTR 0` a body of an `ADD SPHERE`. `BEVEL` turns the faces over and keeps the\n"
    "kind: a bevelled `ADD CUBE` is a cutter until `ATTR 1` makes it a body again.\n"
    "The pieces a boolean keeps keep their operand's kind, and `MERGE` of bodies is a\n"
    "body (EXTERIOR, faces out). `ADD DISK`, `ADD DOME` and `ADD GRID` are open\n"
    "surfaces, no solid. Both operands stay in the table, each replaced by the part\n"
    "it keeps (an operand that keeps nothing leaves it, and the last world object\n"
    "takes its number):\n"
    "\n"
    "| A and B | `BOOLEAN ADD` keeps | `BOOLEAN SUB` keeps |\n"
    "|---|---|---|\n"
    "| two bodies | each its part outside the other: the union | each its part inside the other: the intersection |\n"
    "| two cutters | each its part inside the other: the intersection | each its part outside the other: the union |\n"
    "| a body and a cutter | the cutter outside the body, the body inside the cutter: cutter minus body | the body outside the cutter, the cutter inside the body: body minus cutter |\n"
    "\n"
    "`MERGE` then joins the two pieces into one closed object. It takes the\n"
    "current and the previous world object only, or, under multiple selection,\n"
    "the selected ones (`ALLWORLD` selects every world object; `TOGGLE SELECTION`,\n"
    "then `WOS n` for each, the chosen ones); it joins faces and\n"
    "cuts none. To make one solid of several, join them one at a time: each\n"
    "`MERGE` leaves its result current, so the next `ADD` makes it the previous\n"
    "object, and `BOOLEAN ADD` then `MERGE` take the two.\n"
    "\n"
    "A slab with a square hole through it: the slab is a body, the drill is made a\n"
    "cutter with `ATTR 1`, and the difference is merged into one closed solid of\n"
    "1.2 - 0.05 = 1.15 cubic units (the drill's piece lines the hole):\n"
    "\n"
    "    ADD CUBE 3 0.2 2\n"
    "    ADD CUBE 0.5 3 0.5\n"
    "    ATTR 1\n"
    "    BOOLEAN SUB\n"
    "    MERGE\n"
    "\n"
    "Without `ATTR 1` the two cubes are two bodies and `BOOLEAN SUB` keeps their\n"
    "intersection: the square of the slab inside the drill and the drill inside\n"
    "the slab. `tools/examples/third.txt` builds a table this way (a bevelled top,\n"
    "four legs, a hole, copies and a fracture).\n";

void numbered_keys(std::string& out) {
  out += "\n## Numbered command keys\n\n"
         "The interpreter's numbered keys (`script_strings`); a key's number is its place.\n"
         "A line that no named command takes is looked up there by word 1; the keys\n"
         "with a command of their own are in the tables above. Keys that hold a blank\n"
         "(`ADD CUBE`, ...) never equal one word: the named commands take those lines\n"
         "(`ADD` with word 2 `CUBE`).\n"
         "\n"
         "There is no undo: a line `UNDO` changes nothing and is refused with that\n"
         "reason. *Undoable* marks the keys of the edit log's cleaning (`script_clean`):\n"
         "there a line of an undoable key followed by a line `UNDO` is dropped, the\n"
         "two together, while any other line before an `UNDO` stays (an `ADD CUBE`,\n"
         "`UNDO` pair is kept). Nothing in the player writes lines to that log.\n\n"
         "| Number | Key | Undoable |\n|---|---|---|\n";
  for (int i = 0; script_strings[i]; i++)
    out += "| " + std::to_string(i) + " | `" + script_strings[i] + "` | " + (test_undo_ok(i) ? "yes" : "") + " |\n";
}

// The shapes of ADD: the key of each, and the numbers it reads.
void add_shapes(std::string& out) {
  out += "\n### ADD shapes\n\n"
         "`ADD` takes the shape in word 2 and its numbers from word 3 on; a line whose\n"
         "numbers make no shape is refused. `ADD OBJ1` to `ADD OBJ4` copy bank 0 to 3\n"
         "and read no number.\n\n"
         "| Line | Numbers from word 3 |\n|---|---|\n";
  for (int k = 1; k <= ADD_SHAPE_LAST; k++)
    out += std::string("| `") + script_strings[k] + "` | " + MarkdownCell(ADD_SHAPE_WORDS[k]) + " |\n";
}

void refusals(std::string& out, const char* text) {
  if (!text || !*text) return;
  out += "\nRefused, or nothing done:\n\n";
  const std::string all = text;
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find(" | ", at);
    if (end == std::string::npos) end = all.size();
    out += "- " + all.substr(at, end - at) + "\n";
    at = end + 3;
  }
}

}  // namespace

std::string MarkdownCell(const char* text) {
  if (!text || !*text) return "-";
  std::string out;
  for (const char* p = text; *p; p++) {
    if (*p == '|') out += '\\';
    out += *p;
  }
  return out;
}

std::string EditCommandsDocument(const std::string& example) {
  std::string out = kIntro;
  for (const char* name : {"GenScriptClean", "GenScriptAdd", "GenScriptDo"})
    out += "- `" + prototype(name) + "`\n";
  out += "\nGenScriptClean empties the batch, GenScriptAdd stores a line in it and\n"
         "GenScriptDo runs the batch's lines one after another.\n";
  out += kLines;
  out += "```c\n" + example + (example.empty() || example.back() == '\n' ? "" : "\n") + "```\n";
  out += kExampleAfter;
  out += kSolids;
  out += "\n## Commands\n\nThe commands by subject. In \"after\", *ends* means\n"
         "that the command ends the line; *continues* that the later tests run.\n";
  const EditWordEntry* pending_refusals = nullptr;
  for (int i = 0; i < EDIT_WORDS_COUNT; i++) {
    const EditWordEntry& e = EDIT_WORDS[i];
    if (e.group) {
      if (pending_refusals) refusals(out, pending_refusals->refusals);
      pending_refusals = &e;
      out += std::string("\n### ") + e.group + "\n\n";
      if (e.note && *e.note) out += std::string(e.note) + "\n\n";
      out += "| Command | Arguments (presets) | Acts on | What it does | After |\n|---|---|---|---|---|\n";
      continue;
    }
    out += "| " + MarkdownCell(e.command) + " | " + MarkdownCell(e.arguments) + " | " + MarkdownCell(e.acts_on) +
           " | " + MarkdownCell(e.does) + " | " + MarkdownCell(e.after) + " |\n";
  }
  if (pending_refusals) refusals(out, pending_refusals->refusals);
  add_shapes(out);
  numbered_keys(out);
  return out;
}
