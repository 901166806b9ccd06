#pragma once
// While one of these lives on a thread, the effects that thread attaches
// (CVertexBuffer::SetVertexProgram) are converted for the GPU and compiled
// at their first draw instead of at once: for the engine's own effect
// texts, made by the dozen at each start and scene load while a scene draws
// a few. A text that does not translate still fails at once; a conversion
// or compile failure is reported at the first draw, which skips the effect.
class EffectLinkAtFirstDraw {
 public:
  EffectLinkAtFirstDraw();
  ~EffectLinkAtFirstDraw();
  EffectLinkAtFirstDraw(const EffectLinkAtFirstDraw&) = delete;
  EffectLinkAtFirstDraw& operator=(const EffectLinkAtFirstDraw&) = delete;
  static bool on();

 private:
  bool was_;
};
