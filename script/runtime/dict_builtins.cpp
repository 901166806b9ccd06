// Dictionary trees: 64 numbered trees mapping words to int tags, one node
// of 256 links per word beginning. A dictionary number outside the table is
// refused, a tree holds at most DICO_MAX_NODES nodes, and trees are
// released without recursion.
#include <new>
#include <string>
#include <vector>

#include "foundation/checked.h"
#include "script/runtime/builtins.h"
#include "script/runtime/dictionary.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

Dictionary Arbre[DICO_COUNT];

void FreeArbre(Noeud* root) {
  std::vector<Noeud*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    Noeud* n = pending.back();
    pending.pop_back();
    for (Noeud* child : n->children)
      if (child) pending.push_back(child);
    delete n;
  }
}

namespace {

std::string text_of(const Variable& v) {
  return std::string(v.text ? v.text : "", static_cast<size_t>(text_length(v.text, text_capacity(v))));
}

Dictionary* dictionary(int32_t n) { return qor::slot(Arbre, n); }

void release(Dictionary& d) {
  FreeArbre(d.root);
  d.root = nullptr;
  d.nodes = 0;
}

// A new empty root; false when no memory could be had.
bool make_root(Dictionary& d) {
  release(d);
  d.root = new (std::nothrow) Noeud;
  if (!d.root) return false;
  d.nodes = 1;
  return true;
}

// Inserts the word with its tag. The nodes the word needs are counted
// first: a word that would pass the cap, or whose nodes cannot be had, is
// refused whole.
bool insert(Dictionary& d, const std::string& word, int32_t tag) {
  if (!d.root) return false;
  Noeud* node = d.root;
  size_t i = 0;
  for (; i < word.size(); i++) {
    Noeud* next = node->children[static_cast<uint8_t>(word[i])];
    if (!next) break;
    node = next;
  }
  if (static_cast<long long>(word.size() - i) > DICO_MAX_NODES - d.nodes) return false;
  Noeud* branch = nullptr;
  Noeud* tip = nullptr;
  // The new part of the path is built apart and linked in once complete.
  for (size_t k = i; k < word.size(); k++) {
    Noeud* n = new (std::nothrow) Noeud;
    if (!n) {
      FreeArbre(branch);
      return false;
    }
    if (tip) tip->children[static_cast<uint8_t>(word[k])] = n;
    else branch = n;
    tip = n;
  }
  if (branch) {
    node->children[static_cast<uint8_t>(word[i])] = branch;
    d.nodes += static_cast<int32_t>(word.size() - i);
    node = tip;
  }
  node->tag = tag;
  return true;
}

int32_t lookup(int32_t n, const std::string& word, bool longest) {
  Dictionary* d = dictionary(n);
  if (!d || !d->root) return -1;
  const Noeud* node = d->root;
  for (char c : word) {
    const Noeud* next = node->children[static_cast<uint8_t>(c)];
    if (!next) return longest ? node->tag : -1;
    node = next;
  }
  return node->tag;
}

// The part of the word from ofs; false when ofs lies outside it.
bool from_offset(const std::string& word, int32_t ofs, std::string* part) {
  if (ofs < 0 || static_cast<size_t>(ofs) > word.size()) return false;
  *part = word.substr(static_cast<size_t>(ofs));
  return true;
}

}  // namespace

int32_t script_init_dico(Variable* v) {
  Dictionary* d = dictionary(v[0].value_int);
  if (!d) return -1;
  return make_root(*d) ? 0 : -1;
}

int32_t script_init_array_dico(Variable* v) {
  Dictionary* d = dictionary(v[0].value_int);
  if (!d) return -1;
  int32_t nvars = v[2].value_int;
  Slots s = slots_of(v[1], v[3].value_int);
  if (nvars > 0 && !s.has(nvars - 1)) return -1;
  if (!make_root(*d)) return -1;
  int32_t result = 0;
  for (int32_t k = 0; k < nvars; k++) {
    std::string word(s.at(k), static_cast<size_t>(text_length(s.at(k), s.size)));
    if (!insert(*d, word, k)) result = -1;
  }
  return result;
}

int32_t script_set_mot_dico(Variable* v) {
  Dictionary* d = dictionary(v[0].value_int);
  if (!d) return -1;
  if (!d->root) return 0;
  return insert(*d, text_of(v[1]), v[2].value_int) ? 0 : -1;
}

int32_t script_get_mot_dico(Variable* v) { return lookup(v[0].value_int, text_of(v[1]), false); }

int32_t script_get_mot_dico_ofs(Variable* v) {
  std::string part;
  return from_offset(text_of(v[1]), v[2].value_int, &part) ? lookup(v[0].value_int, part, false) : -1;
}

int32_t script_get_string_dico(Variable* v) {
  Slots s = slots_of(v[1], v[2].value_int);
  int32_t n = v[3].value_int;
  if (!s.has(n)) return -1;
  return lookup(v[0].value_int, std::string(s.at(n), static_cast<size_t>(text_length(s.at(n), s.size))), false);
}

int32_t script_get_trunc_mot_dico_ofs(Variable* v) {
  std::string part;
  return from_offset(text_of(v[1]), v[2].value_int, &part) ? lookup(v[0].value_int, part, true) : -1;
}
