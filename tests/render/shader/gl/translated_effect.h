#pragma once
// An effect text through the translator with the player's flags, handed to
// the back end as the 3D API hands it: the whole Metal text, the declared
// constants in slot order, the pixel vectors and the textures.
#include <cstdlib>
#include <memory>
#include <string>

#include "render/shader/vertexprogram.h"
#include "tests/platform/gl/value_draw.h"

struct TranslatedEffect {
  struct Deleter {
    void operator()(CVertexProgram* vp) const {
      vp->Free();
      delete vp;
    }
  };
  std::unique_ptr<CVertexProgram, Deleter> vp{new CVertexProgram()};
  TestEffect effect;

  // False with a message when the translator refuses the text.
  bool translate(const std::string& text, std::string& error) {
    vp->reset(-1);
    if (!vp->read_shader(text.c_str(), 0x1043800)) {
      error = std::string("translation failed at '") + vp->error_text + "'";
      return false;
    }
    char* metal = vp->get_string_vsh(0);
    effect.text = metal ? metal : "";
    free(metal);
    for (int i = 0; i < vp->vs_constant_slots; i++) {
      effect.names.push_back(vp->vs_constant_names[i]);
      effect.types.push_back(vp->vs_constant_types[i]);
      effect.values.push_back(vp->vs_constant_values[i] ? vp->vs_constant_floats[i] : nullptr);
    }
    for (int i = 0; i < vp->ps_vector_count; i++) effect.ps_vectors.push_back(vp->ps_vector_names[i]);
    effect.finish(vp->get_pass_count());
    return true;
  }

  // Binds texture handle `id` to the declared pixel (kind 4) or vertex
  // (kind 5) texture `name`.
  void texture(const char* name, int id, bool vertex = false) {
    char* const* names = vertex ? vp->vs_texture_names : vp->texture_names;
    for (int i = 0; i < VP_TEXTURES; i++)
      if (names[i] && strcmp(names[i], name) == 0) {
        ShaderParameter& p = effect.param(name, vertex ? 5 : 4);
        p.sampler_slot = i;
        p.texture_id = id;
      }
  }

  // The Metal text with numbered lines around `line`, for failure messages.
  std::string around(int line) const {
    std::string out;
    int n = 1;
    size_t start = 0;
    while (start < effect.text.size()) {
      size_t end = effect.text.find('\n', start);
      if (end == std::string::npos) end = effect.text.size();
      if (n >= line - 3 && n <= line + 1)
        out += std::to_string(n) + ": " + effect.text.substr(start, end - start) + "\n";
      start = end + 1;
      n++;
    }
    return out;
  }
};
