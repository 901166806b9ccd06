// The translation driver: cuts an effect text into sections, keeps the
// prepared section texts per technique and pass, chooses the first
// acceptable technique and compiles its passes.
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "foundation/textparse.h"
#include "render/shader/vertexprogram.h"

namespace {

// Technique marks and the flag bit that makes each acceptable.
enum : int32_t { MARK_DOT3 = 1, MARK_MULTITEXTURE = 2, MARK_SHADERS = 4, MARK_MODEL = 8, MARK_MODEL3 = 0x10 };

struct SectionTag {
  const char* tag;
  int kind;
};

const SectionTag kStatementSections[] = {
    {"[POSITION]", SECTION_POSITION},      {"[DIFFUSE]", SECTION_DIFFUSE},
    {"[SPECULAR]", SECTION_SPECULAR},      {"[MAPPING0]", SECTION_MAPPING0},
    {"[MAPPING1]", SECTION_MAPPING0 + 1},  {"[MAPPING2]", SECTION_MAPPING0 + 2},
    {"[MAPPING3]", SECTION_MAPPING0 + 3},  {"[MAPPING4]", SECTION_MAPPING0 + 4},
    {"[MAPPING5]", SECTION_MAPPING0 + 5},  {"[MAPPING6]", SECTION_MAPPING0 + 6},
    {"[MAPPING7]", SECTION_MAPPING0 + 7},  {"[SHADER]", SECTION_SHADER},
};

struct FormatWord {
  const char* word;
  int32_t bits;
};

const FormatWord kFormatWords[] = {
    {"XYZ", VF_XYZ},     {"NORMAL", VF_NORMAL}, {"DIFFUSE", VF_DIFFUSE},          {"SPECULAR", VF_SPECULAR},
    {"TEX0", VF_TEX0},   {"TEX1", VF_TEX1},     {"TEX2", VF_TEX2},                {"IMPOSTOR", VF_TEX1 | VF_TEX2},
    {"TEX3", VF_TEX3},   {"BLEND", VF_BLEND},   {"MORPH", VF_MORPH},
};

constexpr int32_t DEFAULT_VERTEX_FORMAT = VF_XYZ | VF_NORMAL | VF_TEX0;

// Word reader of the scan: the next word cleaned and upper-cased into `out`.
// Returns false at the end of the text. A word too long to read is skipped
// (its first characters are kept, so a long tag is still seen as a tag).
bool next_word(const char* text, int* pos, char (&out)[300]) {
  char* w = str_parse(text, pos);
  if (!w) {
    if (!text[*pos]) return false;
    while (text[*pos] == ' ' || text[*pos] == '\t' || text[*pos] == '\n') (*pos)++;
    int start = *pos;
    while (text[*pos] && text[*pos] != ' ' && text[*pos] != '\t' && text[*pos] != '\n') (*pos)++;
    str_cut(text, start, 32, out);
  } else {
    qor::str_copy(out, w);
  }
  str_clean(out);
  str_upcase(out);
  return true;
}

}  // namespace

void CVertexProgram::read_vertex_format(const char* text, int* pos) {
  int32_t bits = 0;
  char word[300];
  for (;;) {
    int start = *pos;
    if (!next_word(text, pos, word)) return;  // no tag: the format is not stored
    if (word[0] == '[') {
      *pos = start;
      vertex_format = bits;
      return;
    }
    for (const FormatWord& f : kFormatWords) {
      if (strcmp(word, f.word) != 0) continue;
      bits |= f.bits;
      if (f.bits == VF_BLEND) skinning = 1;
      if (f.bits == VF_MORPH) morphing = 1;
    }
  }
}

bool CVertexProgram::read_technique_words(const char* text, int* pos, int32_t* marks) {
  char word[300];
  for (;;) {
    int start = *pos;
    if (!next_word(text, pos, word)) break;
    if (word[0] == '[') {
      *pos = start;
      break;
    }
    if (!strcmp(word, "POINTS")) point_size_output = 1;
    else if (!strcmp(word, "TILED")) tiled = 1;
    else if (!strcmp(word, "FSR")) {
      fsr = 1;
      model3 = 1;
      *marks |= MARK_MODEL | MARK_MODEL3;
    } else if (!strcmp(word, "MULTITEXTURE")) *marks |= MARK_MULTITEXTURE;
    else if (!strcmp(word, "DOT3")) *marks |= MARK_DOT3;
    else if (!strcmp(word, "SHADERS")) *marks |= MARK_SHADERS;
    else if (!strcmp(word, "MODEL2X") || !strcmp(word, "MODEL3") || !strcmp(word, "MODEL3NOFLOW"))
      *marks |= MARK_MODEL | MARK_MODEL3;
  }
  if (force_model3) *marks |= MARK_MODEL | MARK_MODEL3;
  return true;
}

bool CVertexProgram::store_section(int technique, int pass, int kind, char* prepared) {
  char*& slot = section_texts[technique][pass][kind];
  free(slot);
  slot = prepared;
  return true;
}

namespace {

void set_options(CVertexProgram* vp, unsigned int flags) {
  qor::str_copy(vp->discard_statement, "discard");
  vp->extended_registers = vp->model3 = 0;
  vp->flow_control = 1;
  vp->metal_output = 0;
  vp->translation_flags = flags;
  if (flags & 0x3) vp->target_family = (flags & 0x1) ? TARGET_GL : TARGET_D3D;
  vp->header_option = (flags & 0x10000) ? 0x10000 : 0;
  if (flags & (0x80000 | 0x800000)) {
    vp->force_model3 = 1;
    vp->header_option = 0x10000;
  }
  if (flags & 0x1000000) {
    vp->target_family = TARGET_D3D;
    vp->metal_output = 1;
    vp->force_model3 = 1;
    vp->header_option = 0x10000;
    qor::str_copy(vp->discard_statement, "discard_fragment()");
  }
  if (flags & 0x4000) vp->target_family = TARGET_EMULATION;
  vp->ps_constant_count = 0;
}

// Technique words that matter before the sections are read.
void prescan_techniques(CVertexProgram* vp, const char* text) {
  int pos = 0;
  while (char* w = str_parse(text, &pos)) {
    if (strcmp(w, "[TECHNIQUE]") != 0) continue;
    char word[300];
    for (;;) {
      int start = pos;
      if (!next_word(text, &pos, word)) return;
      if (word[0] == '[') {
        pos = start;
        break;
      }
      if (!strcmp(word, "DEPTH")) vp->depth_output = 1;
      if (vp->force_model3) continue;
      if (!strcmp(word, "POINTS")) vp->point_size_output = 1;
      if (!strcmp(word, "TILED")) vp->tiled = 1;
      if (!strcmp(word, "VERSION300")) vp->version300 = 1;
      if (!strcmp(word, "MODEL3NOFLOW")) vp->flow_control = 0;
      if (!strcmp(word, "MODEL3") || !strcmp(word, "MODEL2X") || !strcmp(word, "MODEL3NOFLOW"))
        vp->model3 = 1;
    }
  }
}

bool acceptable(int32_t marks, unsigned int flags) {
  if ((marks & MARK_MODEL) && !(flags & 0x40000)) return false;
  if ((marks & MARK_SHADERS) && !(flags & 0x2000)) return false;
  if ((marks & MARK_MULTITEXTURE) && !(flags & 0x800)) return false;
  if ((marks & MARK_DOT3) && !(flags & 0x1000)) return false;
  return true;
}

}  // namespace

bool CVertexProgram::scan_sections(ScanState& st) {
  char word[300];
  for (;;) {
    int& passes = st.passes[st.technique];
    if (passes < st.pass + 1) passes = st.pass + 1;
    if (!next_word(st.text, &st.pos, word)) return true;
    if (word[0] != '[') continue;

    if (!strcmp(word, "[TECHNIQUE]")) {
      if (st.technique_count >= VP_TECHNIQUES) {
        syntax_error(word, "more than four techniques");
        return false;
      }
      st.technique = st.technique_count++;
      st.marks[st.technique] = 0;
      read_technique_words(st.text, &st.pos, &st.marks[st.technique]);
      continue;
    }
    if (strlen(word) == 7 && !strncmp(word, "[PASS", 5) && word[5] >= '0' && word[5] <= '3' &&
        word[6] == ']') {
      st.pass = word[5] - '0';
      continue;
    }
    if (!strcmp(word, "[VERTEXFORMAT]")) {
      read_vertex_format(st.text, &st.pos);
      st.format_done = true;
      continue;
    }
    if (!strcmp(word, "[DEFINES]")) {
      if (!st.format_done) vertex_format = DEFAULT_VERTEX_FORMAT;
      if (!read_defines(st.text, &st.pos)) return false;
      continue;
    }
    int kind = -1;
    for (const SectionTag& s : kStatementSections)
      if (!strcmp(word, s.tag)) kind = s.kind;
    if (kind >= 0) {
      char* prepared = str_get_script(st.text, &st.pos);
      if (error_condition || !prepared) {
        free(prepared);
        if (!error_condition && !error_syntax) syntax_error(word, "section cannot be read");
        return false;
      }
      store_section(st.technique, st.pass, kind, prepared);
      continue;
    }
    if (!strcmp(word, "[FUNCTIONS]") || !strcmp(word, "[PSFUNCTIONS]")) {
      char* prepared = str_get_scriptfns(st.text, &st.pos);
      if (error_condition || error_syntax) {
        free(prepared);
        return false;
      }
      if (!prepared) {
        error_semicolon = 1;
        return false;
      }
      store_section(st.technique, st.pass, word[1] == 'F' ? SECTION_FUNCTIONS : SECTION_PSFUNCTIONS,
                    prepared);
      continue;
    }
    if (!strcmp(word, "[MACROS]")) {
      char* prepared = str_get_scriptm(st.text, &st.pos);
      if (prepared) Translate_Macros(prepared);
      free(prepared);
      if (error_syntax || error_condition) return false;
      continue;
    }
    if (!strcmp(word, "[RENDER_STATE]")) {
      RS_Reset(&RS);
      if (!str_get_RS(st.text, &st.pos, this)) {
        qor::str_copy(error_render_state, s_tmp_error);
        error_render_states = 1;
        return false;
      }
      pass_render_states[st.technique][st.pass] = RS;
      continue;
    }
    if (!strcmp(word, "[END]")) continue;
    syntax_error(word, "unknown section tag");
    return false;
  }
}

bool CVertexProgram::translate(const char* work, unsigned int flags) {
  set_options(this, flags);
  prescan_techniques(this, work);
  // The flow-control temporaries stay r31, r30 and r29 (RIF, RIFTMP,
  // RIFTMP2): the texts are not written here, so that effects translate on
  // several threads at once.
  extended_registers = model3 = 1;

  ScanState st;
  st.text = work;
  if (!scan_sections(st)) return false;

  // The FSR texts read the textures of stages 0 and 1 of the first pass,
  // whatever the last pass tag of the text was.
  fsr_source0 = pass_render_states[0][0].textures[0];
  fsr_source1 = pass_render_states[0][0].textures[1];
  if (st.pass == 0) add_builtin_pixel_vectors();
  add_builtin_constants();
  write_effect_declarations();
  if (error_syntax) return false;

  int chosen = -1;
  for (int t = 0; t < st.technique_count && chosen < 0; t++)
    if (acceptable(st.marks[t], flags)) chosen = t;
  if (chosen >= 0) {
    selected_technique = chosen;
    shaders_technique = (st.marks[chosen] & MARK_SHADERS) ? 1 : 0;
    extended_registers = 1;
    if (st.marks[chosen] & MARK_MODEL3) model3 = 1;
    write_technique_declarations();
    setIO(metal_output == 1 ? 0x1000000 : target_family == TARGET_D3D ? 2 : target_family == TARGET_GL ? 1 : 0x4000);
    if (target_family == TARGET_D3D) {
      AddInst2(&output_lines, "");
      AddInst2(&output_lines, "TECHNIQUE T0");
      AddInst2(&output_lines, "{");
    }
    pass_count = st.passes[chosen];
    int32_t header_mode = target_family == TARGET_GL ? (((header_option | 2) - 1) | vertex_format)
                                             : (header_option | 2 | vertex_format);
    for (int p = 0; p < pass_count; p++) {
      compile_vertex_stage(p, header_mode);
      compile_pixel_stage(p);
    }
    if (target_family == TARGET_D3D) AddInst2(&output_lines, "}");
  }
  AddInst2(target_family == TARGET_GL ? &gl_declaration_lines : &output_lines, "");

  if (error_loop || error_modifiers || error_syntax || error_unknown) return false;
  if (error_obsolete && STRICTSHADER) return false;
  return !error_parameters;
}

bool CVertexProgram::read_shader(const char* text, unsigned int flags) {
  translated = 0;
  if (!valueFSRRCASSample[0]) qor::str_copy(valueFSRRCASSample, "0.0025f");
  if (!value_bumpy_str[0]) qor::str_copy(value_bumpy_str, "0.2");
  char* work = DeleteCommentsAndWarps(text, mesh_kind);
  if (!work) {
    syntax_error("Illegal call of function.", "malformed built-in call");
    return false;
  }
  bool ok = translate(work, flags);
  release_sections();
  free(work);
  translated = ok ? 1 : 0;
  return ok;
}
