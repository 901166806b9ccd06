// Search, sort and shuffle over a script's int and float arrays, and the
// player switches. Counts are held to the elements the variable holds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/checked.h"
#include "foundation/maths.h"
#include "foundation/random.h"
#include "script/compiler/fault.h"
#include "script/runtime/builtins.h"
#include "script/runtime/runtime.h"
#include "script/runtime/text_internal.h"

using namespace qor::rt;

int32_t TAG_ANIM_DRAWENV = 1;
int32_t TAG_ANIM_CAMERA = 0;
int32_t TAG_ANIM_SHOWINFOS = 1;
int32_t TAG_ANIM_SHOWGRID = 1;
int32_t TAG_ANIM_EXECUTESCRIPT = 1;
int32_t TAG_ANIM_SINGLE = 1;
int32_t TAG_ANIM_LIGHTS = 1;
int32_t TAG_ANIM_OBJINFOS = 1;

namespace {

int32_t* const kSwitches[] = {&TAG_ANIM_DRAWENV,       &TAG_ANIM_CAMERA, &TAG_ANIM_SHOWINFOS,
                              &TAG_ANIM_SHOWGRID,      &TAG_ANIM_EXECUTESCRIPT,
                              &TAG_ANIM_SINGLE,        &TAG_ANIM_LIGHTS, &TAG_ANIM_OBJINFOS};

// nb held to the elements the variable holds.
int32_t clamp_count(int32_t nb, int64_t elements) {
  if (nb <= 0) return 0;
  return nb < elements ? nb : static_cast<int32_t>(elements);
}

template <class T, class Match>
int32_t search(const T* data, int32_t nb, Match match) {
  if (!data) return -1;
  for (int32_t i = 0; i < nb; i++)
    if (match(data[i])) return i;
  return -1;
}

Variable* array_named(Variable* v, Program* p) { return find_var(calling_function(p), v[1].text); }

// Bytes of one element of a structure array in the calling program; 0 when
// the structure type is unknown.
int32_t structure_bytes(const Variable& v) {
  const Fonction* f = function_in_execution;
  const Program* p = f ? f->program : nullptr;
  if (!p || !qor::in_range(v.structure, p->nstructures) || !qor::in_range(v.structure, SCRIPT_MAX_STRUCTURES))
    return 0;
  return p->structures[v.structure].size;
}

void swap_bytes(uint8_t* a, uint8_t* b, int32_t size) {
  if (a == b) return;
  for (int32_t k = 0; k < size; k++) std::swap(a[k], b[k]);
}

// The partition of the keys between lo and hi; gives the last index of the
// left part. Keys that compare false both ways (NaN) still move the two
// scans by one each round, so the loop ends.
template <class Before>
int32_t partition(float* V, int32_t* I, int32_t lo, int32_t hi, Before before) {
  float p = V[lo];
  int32_t i = lo - 1, j = hi + 1;
  while (true) {
    do j--;
    while (j > lo && before(p, V[j]));
    do i++;
    while (i < hi && before(V[i], p));
    if (i >= j) return j;
    std::swap(V[i], V[j]);
    std::swap(I[i], I[j]);
  }
}

// Sorts lo..hi. The two parts of a partition are sorted independently, so
// recursing into the smaller one and looping on the larger gives the same
// order as sorting the left part first, with a depth of log2 of the count.
template <class Before>
void quick_sort(float* V, int32_t* I, int32_t lo, int32_t hi, Before before) {
  while (lo < hi) {
    int32_t j = partition(V, I, lo, hi, before);
    if (j - lo < hi - j) {
      quick_sort(V, I, lo, j, before);
      lo = j + 1;
    } else {
      quick_sort(V, I, j + 1, hi, before);
      hi = j;
    }
  }
}

template <class Before>
int32_t sort_named(Variable* v, Before before) {
  Fonction* f = function_in_execution;
  Variable* inds = find_var(f, v[0].text);
  Variable* vals = find_var(f, v[1].text);
  if (!inds || !vals || inds->type != VAR_INT_ARRAY || vals->type != VAR_FLOAT_ARRAY || !inds->data_int ||
      !vals->data_float)
    return -1;
  int64_t elements = std::min(array_elements(*inds), array_elements(*vals));
  int32_t nb = clamp_count(v[2].value_int, elements);
  if (nb > 1) quick_sort(vals->data_float, inds->data_int, 0, nb - 1, before);
  return 0;
}

}  // namespace

void QuickSortIV(float* V, int32_t* I, int32_t nb) {
  if (nb > 1) quick_sort(V, I, 0, nb - 1, [](float a, float b) { return a > b; });
}

void QuickSortIVm(float* V, int32_t* I, int32_t nb) {
  if (nb > 1) quick_sort(V, I, 0, nb - 1, [](float a, float b) { return a < b; });
}

int32_t script_in_int_array(Variable* v, Program* p) {
  Variable* a = array_named(v, p);
  if (!a) return -1;
  int32_t value = v[0].value_int;
  return search(a->data_int, clamp_count(v[2].value_int, array_elements(*a)),
                [value](int32_t e) { return e == value; });
}

int32_t script_in_float_array(Variable* v, Program* p) {
  Variable* a = array_named(v, p);
  if (!a) return -1;
  float value = v[0].value_float;
  return search(a->data_float, clamp_count(v[2].value_int, array_elements(*a)),
                [value](float e) { return e == value; });
}

int32_t script_in_float_approx_array(Variable* v, Program* p) {
  Variable* a = array_named(v, p);
  if (!a) return -1;
  float value = v[0].value_float;
  return search(a->data_float, clamp_count(v[2].value_int, array_elements(*a)),
                [value](float e) { return fabsf(e - value) < SMALLF2; });
}

int32_t script_array_shake(Variable* v) {
  Variable* a = find_var(function_in_execution, v[0].text);
  if (!a) return -1;
  uint8_t* base = nullptr;
  int32_t size = 4;
  int64_t elements = 0;
  if (a->type == VAR_INT_ARRAY || a->type == VAR_FLOAT_ARRAY) {
    base = a->type == VAR_INT_ARRAY ? reinterpret_cast<uint8_t*>(a->data_int)
                                    : reinterpret_cast<uint8_t*>(a->data_float);
    elements = array_elements(*a);
  } else if (a->type == VAR_STRUCT) {
    base = reinterpret_cast<uint8_t*>(a->data_int);
    size = structure_bytes(*a);
    elements = a->count;
    // Never past the block the variable owns.
    if (size > 0 && a->length > 0) elements = std::min<int64_t>(elements, a->length / size);
  }
  if (!base || size <= 0) return 0;
  int32_t nb = clamp_count(v[1].value_int, elements);
  int32_t pc = v[2].value_int;
  for (int32_t i = 0; i < nb; i++)
    for (int32_t j = 0; j < nb; j++)
      if (DudedIzov::alea() % 100 > pc)
        swap_bytes(base + static_cast<size_t>(i) * size, base + static_cast<size_t>(j) * size, size);
  return 0;
}

int32_t script_array_max_sort(Variable* v) { return sort_named(v, [](float a, float b) { return a > b; }); }
int32_t script_array_min_sort(Variable* v) { return sort_named(v, [](float a, float b) { return a < b; }); }

int32_t script_set_param(Variable* v) {
  int32_t n = v[0].value_int;
  if (n >= 1 && n <= 8) *kSwitches[n - 1] = v[1].value_int;
  return 0;
}
