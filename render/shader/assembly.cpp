// Pass source assembly: the whole text of an effect, built from the header
// lists and the per-pass lists, and indented by its braces.
//
// The Metal text holds every pass once and is compiled as one unit: when the
// next pass takes other function forms, the preprocessor names a pass
// defines for its functions are undefined after it, so that the next pass
// can define them otherwise or use them as struct members ("indexed").
#include <cstdlib>
#include <cstring>

#include "foundation/textbuf.h"
#include "render/shader/stages.h"

namespace {

void append_all(CodeList* to, const CodeList& from) {
  for (CElement<Code>* e = from.first; e; e = e->next) to->Add(e->data);
}

// Appends `from` and returns the index in `to` of the last appended line that
// contains `mark`, or -1.
int append_marked(CodeList* to, CodeList& from, const char* mark) {
  int found = -1;
  for (CElement<Code>* e = from.first; e; e = e->next) {
    if (strstr(e->data.text, mark)) found = to->count;
    to->Add(e->data);
  }
  return found;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True when a line of the list names `name` as a whole word.
bool names_word(CodeList& list, const char* name) {
  size_t n = strlen(name);
  for (CElement<Code>* e = list.first; e; e = e->next) {
    for (const char* at = strstr(e->data.text, name); at; at = strstr(at + 1, name)) {
      bool start = at == e->data.text || !is_name_char(at[-1]);
      if (start && !is_name_char(at[n])) return true;
    }
  }
  return false;
}

}  // namespace

// The forms of a pass's Metal functions: bit 0 the vertex class form, bit 1
// the pixel class form. Consecutive passes of the same forms define their
// preprocessor names identically, which needs no #undef between them.
int CVertexProgram::pass_forms(int pass) const {
  bool vertex_class = pass_vs_function_count[pass] > 0;
  bool pixel_class = !render_state_route[pass] && (pass_ps_function_count[pass] > 0 || fsr);
  return (vertex_class ? 1 : 0) | (pixel_class ? 2 : 0);
}

// The trigonometric constants that the code of any pass reads, once each.
void CVertexProgram::write_used_builtin_constants(CodeList* list) {
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++) {
    const char* name = vs_constant_names[i];
    if (!name || !vs_constant_values[i] || !is_trigo_constant(name)) continue;
    int which = !strcmp(name, "trigo_mod") ? 0 : !strcmp(name, "trigo_cst") ? 1 : name[9] - '0';
    bool used = false;
    for (int q = 0; q < pass_count && q < VP_PASS_LISTS && !used; q++) {
      const ConstantUse& u = constant_use[q];
      const int32_t flags[5] = {u.trigo_mod, u.trigo_cst, u.trigo_cst2, u.trigo_cst3, u.trigo_cst4};
      used = (which >= 0 && which < 5 && flags[which]) || names_word(vertex_lines[q], name) ||
             names_word(pixel_lines[q], name);
    }
    if (used)
      AddInst2F(list, metal_output ? "constant float4 %s = { %s };" : "static const float4 %s = { %s };", name,
                vs_constant_values[i]);
  }
}

void CVertexProgram::write_undefines(CodeList* list, int pass) {
  for (int i = 0; i < vs_constant_slots && i < VP_CONSTANT_SLOTS; i++)
    if (vs_constant_names[i] && !vs_constant_values[i]) AddInst2F(list, "#undef %s", vs_constant_names[i]);
  if (pass_vs_function_count[pass] == 0) {
    AddInst2(list, "#undef indexed");
    if (vertex_format & VF_MORPH) AddInst2(list, "#undef indexed2");
  }
  for (int k = 0; k < ps_vector_count && k < VP_PS_VECTORS; k++)
    if (ps_vector_names[k]) AddInst2F(list, "#undef %s", ps_vector_names[k]);
}

char* CVertexProgram::get_string_vsh(int pass) {
  if (target_family == TARGET_D3D) {
    output_lines.Free();
    CodeList* out = &output_lines;
    int line = 0;
    for (CElement<Code>* e = vertex_header_lines.first; e; e = e->next, line++) {
      if (line == ps_block_mark) write_pixel_vector_block(out);
      out->Add(e->data);
    }
    // The built-in constants that some pass reads (HLSL too: its header is
    // written before the passes are compiled).
    write_used_builtin_constants(out);
    AddInst2(out, "");
    append_all(out, pixel_header_lines);
    AddInst2(out, "");
    append_all(out, input_struct_lines);
    AddInst2(out, "");
    int passes = pass_count < VP_PASS_LISTS ? pass_count : VP_PASS_LISTS;
    for (int q = 0; q < passes; q++) {
      if (!metal_output) {
        append_all(out, vertex_function_lines[q]);
        AddInst2(out, "");
      }
      entry_line_marks[q][0] = append_marked(out, vertex_lines[q], "RenderPassVS");
      AddInst2(out, "");
      if (!metal_output) {
        append_all(out, pixel_function_lines[q]);
        AddInst2(out, "");
      }
      entry_line_marks[q][1] = append_marked(out, pixel_lines[q], "RenderPassPS");
      AddInst2(out, "");
      if (metal_output && q + 1 < passes && pass_forms(q) != pass_forms(q + 1)) write_undefines(out, q);
    }
    if (!metal_output) {
      bool m3 = force_model3 != 0;
      AddInst2(out, m3 ? "technique10 T0" : "TECHNIQUE T0");
      AddInst2(out, "{");
      for (int q = 0; q < passes; q++) {
        AddInst2(out, "");
        AddInst2F(out, m3 ? "pass P%d" : "PASS P%d", q);
        AddInst2(out, "{");
        AddInst2(out, "");
        bool pixel = pixel_lines[q].count > 0;
        if (m3) {
          AddInst2F(out, "SetVertexShader(CompileShader(vs_4_0, RenderPassVS%d()));", q);
          AddInst2(out, "");
          if (pixel) {
            AddInst2F(out, "SetPixelShader(CompileShader(ps_4_0, RenderPassPS%d()));", q);
            AddInst2(out, "");
          }
          AddInst2(out, "SetGeometryShader(NULL);");
          AddInst2(out, "");
        } else {
          AddInst2F(out, "VertexShader = compile vs_3_0 RenderPassVS%d();", q);
          AddInst2(out, "");
          if (pixel) {
            AddInst2F(out, "PixelShader  = compile ps_3_0 RenderPassPS%d();", q);
            AddInst2(out, "");
          }
        }
        append_all(out, render_state_lines[q]);
        AddInst2(out, "");
        AddInst2(out, "}");
      }
      AddInst2(out, "}");
      AddInst2(out, "");
    }
  } else {
    get_vp(pass);
  }

  // The join: two blanks per brace level; a line opening with "}" closes its
  // level before it is written.
  size_t size = 1;
  int depth = 0;
  for (CElement<Code>* e = output_lines.first; e; e = e->next) {
    if (e->data.text[0] == '}') depth--;
    size += (depth > 0 ? 2 * static_cast<size_t>(depth) : 0) + strlen(e->data.text) + 1;
    if (e->data.text[0] == '{') depth++;
  }
  char* text = static_cast<char*>(malloc(size));
  if (!text) return nullptr;
  char* w = text;
  depth = 0;
  for (CElement<Code>* e = output_lines.first; e; e = e->next) {
    const char* line = e->data.text;
    if (line[0] == '}') depth--;
    for (int k = 0; k < 2 * depth; k++) *w++ = ' ';
    size_t n = strlen(line);
    memcpy(w, line, n);
    w += n;
    *w++ = '\n';
    if (line[0] == '{') depth++;
  }
  *w = 0;
  return text;
}

void CVertexProgram::get_vp(int pass) {
  if (target_family == TARGET_D3D || pass < 0 || pass >= VP_PASS_LISTS) return;
  watch_section_lines(pass);
  output_lines.Free();
  CodeList* out = &output_lines;
  append_all(out, gl_declaration_lines);
  AddInst2(out, "attribute vec4 VertexPosition;");
  if ((vertex_format & VF_NORMAL) || morphing) AddInst2(out, "attribute vec3 VertexNormal;");
  if (morphing) {
    AddInst2(out, "attribute vec4 VertexPosition2;");
    AddInst2(out, "attribute vec3 VertexNormal2;");
  }
  if (vertex_format & VF_DIFFUSE) AddInst2(out, "attribute vec4 VertexColor;");
  if (vertex_format & VF_SPECULAR) AddInst2(out, "attribute vec4 VertexSecondaryColor;");
  if ((vertex_format & VF_TEX0) || morphing) AddInst2(out, "attribute vec2 MultiTexCoord0;");
  if (vertex_format & VF_TEX1) AddInst2(out, "attribute vec2 MultiTexCoord1;");
  if (vertex_format & VF_TEX2) AddInst2(out, "attribute vec2 MultiTexCoord2;");
  if (vertex_format & VF_TEX3) AddInst2(out, "attribute vec2 MultiTexCoord3;");
  if (skinning) AddInst2(out, "attribute vec4 IWeights;");
  AddInst2(out, "");
  if (skinning) {
    AddInst2(out, "vec4 Weights;");
    AddInst2(out, "ivec4 WIndices;");
    AddInst2(out, "");
  }
  append_all(out, gl_functions_of(gl_function_lines, pass));
  AddInst2(out, "void main(void)");
  AddInst2(out, "{");
  append_all(out, gl_register_lines[pass]);
  if (skinning) {
    static const char comps[] = "xyzw";
    for (int c = 0; c < 4; c++) {
      AddInst2F(out, "WIndices.%c  = int(IWeights.%c/2.0);", comps[c], comps[c]);
      AddInst2F(out, "Weights.%c = IWeights.%c - (float(WIndices.%c)*2.0);", comps[c], comps[c], comps[c]);
    }
    AddInst2(out, "");
  }
  AddInst2(out, "");
  CodeList* parts[2] = {&gl_pass_declaration_lines[pass], &gl_vertex_lines[pass]};
  for (CodeList* part : parts) {
    for (CElement<Code>* e = part->first; e; e = e->next) {
      const char* s = e->data.text;
      if (!s[0] || is_gl_control_line(s)) AddInst2(out, s);
      else AddInst2F(out, "%s;", s);
    }
  }
  AddInst2(out, "}");
}
