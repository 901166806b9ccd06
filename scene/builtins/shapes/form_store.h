#pragma once
// The 2D form lists of the form built-ins, their selection, the creation
// parameters, the profile tables of the sweeps and the editor's view and
// input state. Process-wide: forms survive scene changes.
#include <cstdint>
#include <memory>
#include <vector>

#include "mesh/bsp/form.h"

constexpr int FORM_PROFILE_SIZE = 64;
constexpr int FORM_IMAGE_NAME_SIZE = 4096;

struct FormList {
  std::vector<std::unique_ptr<CForm>> forms;
};

struct FormState {
  std::vector<std::unique_ptr<FormList>> lists;  // Formes
  CForm* SelectedCF = nullptr;
  CForm* OldCF = nullptr;
  int32_t SELECTED_CLF = -1;
  int32_t PARAM_DEF = 16;
  int32_t PARAM_MISC = 4;
  float PARAM_RAYON = 4.0f;
  char str_image_filename[FORM_IMAGE_NAME_SIZE] = {};
  // Sweep profiles and their parameters.
  float HEIGHTS[FORM_PROFILE_SIZE] = {};
  float HEIGHTS2[FORM_PROFILE_SIZE] = {};
  float AMPLITUDE = 1, PERIOD = 1, AMPLITUDE2 = 1, PERIOD2 = 1, BASE2 = 1;
  // Editor.
  float decalx = 0, decaly = 0, Zoom = 12;
  int32_t selected_vertex = 0;
  int32_t SelectedNormal = -1;
  int32_t FORM_MOVING = 0;
  int32_t EDIT_NORMALS = 0;
  uint8_t EDIT_FORM = 0;
  CVector2 Pointed{0, 0};
  CVector2 Ref{0, 0};
  int32_t DRAWPOINTSFORMS = 1, DRAWNORMALSFORMS = 1, DRAWPOINTSFORMS2 = 1;
  float FORMS_R = 1, FORMS_G = 1, FORMS_B = 1;

  FormList* list(int n) { return n >= 0 && n < int(lists.size()) ? lists[size_t(n)].get() : nullptr; }
  CForm* form(int n, int k) {
    FormList* l = list(n);
    return l && k >= 0 && k < int(l->forms.size()) ? l->forms[size_t(k)].get() : nullptr;
  }
  // Appends an empty form list; its number.
  int NewList();
  // Appends a new form (no points, tag, coo (0, 0), lengths 1.0) to list n.
  CForm* NewForm(int n, int tag);
  // Deletes form list n (n <= 0 the first; nothing past the last), clearing
  // a selection that pointed into it.
  void DeleteList(int n);
  // Every list gone and every setting back to its start value.
  void Reset();
};

FormState& Forms();

// A form made by this program: no points, tag, coo (0, 0), lengths 1.0.
std::unique_ptr<CForm> MakeForm(int tag);
