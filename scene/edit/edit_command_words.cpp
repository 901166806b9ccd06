// The word table of the editing command language (edit_command_words.inc).
#include "scene/edit/edit_command_words.h"

#include <algorithm>
#include <cstring>

#define EDIT_GROUP(title, note, refusals) {title, note, refusals, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0},
#define EDIT_WORD(words, command, arguments, acts_on, does, after, most) \
  {nullptr, nullptr, nullptr, words, command, arguments, acts_on, does, after, most},

const EditWordEntry EDIT_WORDS[] = {
#include "scene/edit/edit_command_words.inc"
};
const int EDIT_WORDS_COUNT = int(sizeof EDIT_WORDS / sizeof EDIT_WORDS[0]);

#undef EDIT_GROUP
#undef EDIT_WORD

namespace {

// Whether the space-separated list `words` holds `word`.
bool lists(const char* words, const char* word) {
  const size_t n = std::strlen(word);
  if (!words || n == 0) return false;
  for (const char* at = std::strstr(words, word); at; at = std::strstr(at + 1, word))
    if ((at == words || at[-1] == ' ') && (at[n] == 0 || at[n] == ' ')) return true;
  return false;
}

// The words 2 that the command's forms written with `word` as word 1 give,
// in order.
void forms_of(const char* command, const char* word, std::vector<std::string>& forms) {
  const std::string lead = std::string("`") + word + " ";
  for (const char* at = command ? std::strstr(command, lead.c_str()) : nullptr; at;
       at = std::strstr(at + 1, lead.c_str())) {
    const char* from = at + lead.size();
    const std::string form(from, std::strcspn(from, " `"));
    if (!form.empty() && std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(form);
  }
}

}  // namespace

bool IsCommandWord(const char* word) {
  for (int i = 0; i < EDIT_WORDS_COUNT; i++)
    if (lists(EDIT_WORDS[i].words, word)) return true;
  return false;
}

std::vector<std::string> CommandForms(const char* word) {
  std::vector<std::string> forms;
  for (int i = 0; i < EDIT_WORDS_COUNT; i++) forms_of(EDIT_WORDS[i].command, word, forms);
  return forms;
}

int MostWords(const EditWordEntry& e, const char* word1) {
  if (e.most <= 0 || !e.command) return e.most;
  // The words of each form written in backquotes ("`CONVERT TO ADDED`"):
  // the longest one, and the longest that starts with word1.
  int longest = 0, own = 0;
  for (const char* at = std::strchr(e.command, '`'); at; at = std::strchr(at + 1, '`')) {
    const char* end = std::strchr(at + 1, '`');
    if (!end) break;
    const std::string form(at + 1, end);
    const int words = 1 + int(std::count(form.begin(), form.end(), ' '));
    longest = std::max(longest, words);
    if (form.compare(0, form.find(' '), word1) == 0) own = std::max(own, words);
    at = end;
  }
  return own > 0 ? e.most - longest + own : e.most;
}

std::vector<const EditWordEntry*> LineCommands(const char* word1, const char* word2) {
  std::vector<const EditWordEntry*> all, named;
  for (int i = 0; i < EDIT_WORDS_COUNT; i++) {
    const EditWordEntry& e = EDIT_WORDS[i];
    if (!lists(e.words, word1)) continue;
    all.push_back(&e);
    std::vector<std::string> forms;
    forms_of(e.command, word1, forms);
    if (std::find(forms.begin(), forms.end(), word2) != forms.end()) named.push_back(&e);
  }
  return named.empty() ? all : named;
}
