// The word table of the editing command language (edit_command_words.inc).
#include "scene/edit/edit_command_words.h"

#include <algorithm>
#include <cstring>

#define EDIT_GROUP(title, note, refusals) {title, note, refusals, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
#define EDIT_WORD(words, command, arguments, acts_on, does, after) \
  {nullptr, nullptr, nullptr, words, command, arguments, acts_on, does, after},

const EditWordEntry EDIT_WORDS[] = {
#include "scene/edit/edit_command_words.inc"
};
const int EDIT_WORDS_COUNT = int(sizeof EDIT_WORDS / sizeof EDIT_WORDS[0]);

#undef EDIT_GROUP
#undef EDIT_WORD

bool IsCommandWord(const char* word) {
  const size_t n = std::strlen(word);
  if (n == 0) return false;
  for (int i = 0; i < EDIT_WORDS_COUNT; i++) {
    const char* words = EDIT_WORDS[i].words;
    for (const char* at = words ? std::strstr(words, word) : nullptr; at; at = std::strstr(at + 1, word))
      if ((at == words || at[-1] == ' ') && (at[n] == 0 || at[n] == ' ')) return true;
  }
  return false;
}

std::vector<std::string> CommandForms(const char* word) {
  const std::string lead = std::string("`") + word + " ";
  std::vector<std::string> forms;
  for (int i = 0; i < EDIT_WORDS_COUNT; i++) {
    const char* command = EDIT_WORDS[i].command;
    for (const char* at = command ? std::strstr(command, lead.c_str()) : nullptr; at;
         at = std::strstr(at + 1, lead.c_str())) {
      const char* from = at + lead.size();
      const std::string form(from, std::strcspn(from, " `"));
      if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
    }
  }
  return forms;
}
