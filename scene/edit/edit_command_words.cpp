// The word table of the editing command language (edit_command_words.inc).
#include "scene/edit/edit_command_words.h"

#define EDIT_GROUP(title, note, refusals) {title, note, refusals, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
#define EDIT_WORD(words, command, arguments, acts_on, does, after) \
  {nullptr, nullptr, nullptr, words, command, arguments, acts_on, does, after},

const EditWordEntry EDIT_WORDS[] = {
#include "scene/edit/edit_command_words.inc"
};
const int EDIT_WORDS_COUNT = int(sizeof EDIT_WORDS / sizeof EDIT_WORDS[0]);

#undef EDIT_GROUP
#undef EDIT_WORD
