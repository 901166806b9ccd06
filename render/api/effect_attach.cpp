// Attaching an effect text to a vertex buffer: translation, the GPU effect,
// sharing of identical texts between buffers, and the release of a program
// when its last user goes.
#include "render/api/effect_attach.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gl/mtl_bridge.h"
#include "platform/gl/mtl_link.h"
#include "render/api/api.h"
#include "render/api/effect_link.h"
#include "render/shader/vertexprogram.h"

CList<CShaderString> AllocatedShaders;

CShaderString::~CShaderString() { free(text); }
int LOGING = 0;

namespace {

constexpr unsigned kTranslationFlags = 0x1043800;  // Metal, every technique acceptable
constexpr int kMessageSize = 128;
const char kShaderError[] = "ERROR SHADER";

void log_line(const char* text) {
  if (LOGING) LIB3DLog(text);
}

bool sharing_on() { return TheClass3DAPI && TheClass3DAPI->EffectSharing; }

CElement<CShaderString>* entry_owned_by(const CVertexBuffer* owner) {
  for (CElement<CShaderString>* e = AllocatedShaders.first; e; e = e->next)
    if (e->data.owner == owner) return e;
  return nullptr;
}

void delete_entry(CElement<CShaderString>* e) { AllocatedShaders.DelEl(e); }

// A stencil pass mode of the RenderTarget line (STENCIL ... ZBUFFER, TWOSIDED).
bool stencil_mode_code(int32_t code) {
  return (code >= RS_STENCIL && code <= RS_ZBUFFER) || code == RS_BOTHZ || code == RS_TWOSIDED;
}

// The state block of one pass: the RenderTarget line gives the stencil pass
// mode and the Stencil line the stencil function. A mode word written on the
// Stencil line still selects its mode when no RenderTarget line says another.
MTLRenderStateBlock state_block(const vpRenderState& rs) {
  MTLRenderStateBlock b;
  b.blend_enable = rs.blend;
  b.src_blend = rs.src_blend;
  b.dst_blend = rs.dst_blend;
  b.depth_enable = rs.zbuffer;
  b.depth_write = rs.zbuffer_write;
  b.depth_bias = rs.zbias;
  b.cull = rs.cull;
  b.depth_func = rs.zfunc;
  if (rs.stencil >= RS_STENCIL_FUNC_FIRST && rs.stencil <= RS_STENCIL_FUNC_LAST) b.stencil_func = rs.stencil;
  if (stencil_mode_code(rs.render_target)) b.stencil_mode = rs.render_target;
  else if (stencil_mode_code(rs.stencil)) b.stencil_mode = rs.stencil;
  return b;
}

// What the back end reads of a translated program: its whole Metal text,
// pass states, and views of the declaration tables the program keeps.
MTLProgram* new_mtl_program(CVertexProgram* vp) {
  MTLProgram* p = new MTLProgram;
  p->pass_count = vp->pass_count;
  p->metal_text = vp->get_string_vsh(0);
  int technique = vp->selected_technique >= 0 && vp->selected_technique < VP_TECHNIQUES ? vp->selected_technique : 0;
  for (int q = 0; q < vp->pass_count && q < VP_PASSES; q++)
    p->states[q] = state_block(vp->pass_render_states[technique][q]);
  p->constant_count = vp->vs_constant_slots;
  p->constant_names = vp->vs_constant_names;
  p->constant_types = vp->vs_constant_types;
  p->constant_values = reinterpret_cast<const void* const*>(vp->vs_constant_values);
  p->ps_vector_count = vp->ps_vector_count;
  p->ps_vector_names = vp->ps_vector_names;
  p->parameters = vp->parameter_bindings.first;
  return p;
}

void delete_mtl_program(MTLProgram* p) {
  if (!p) return;
  free(const_cast<char*>(p->metal_text));
  delete p;
}

// A failed attachment keeps reporting its failure: the message of the
// program's error record, or the GPU failure.
const char* failure_of(CVertexBuffer* vb, const char* text) {
  if (!vb->Program->translated) {
    char* message = static_cast<char*>(malloc(kMessageSize));
    ErrorManagement(vb->Program, text, message);
    return message;
  }
  return kShaderError;
}

bool attachment_failed(const CVertexBuffer* vb) {
  return !vb->SharesProgram && (!vb->Program->translated || vb->mtl.effect_slot < 0);
}

// Joins the owner's program: its GPU effect slot and parameter records.
void share_program(CVertexBuffer* vb, CVertexBuffer* owner) {
  vb->SharesProgram = 1;
  vb->ProgramOwner = owner;
  owner->ProgramHasUsers = 1;
  vb->mtl.effect_slot = owner->mtl.effect_slot;
  vb->ParameterCache.reset();
  if (owner->ParameterCache) {
    vb->ParameterCache = std::make_unique<ShaderParameter*[]>(VB_PARAMETER_CACHE);
    std::copy_n(owner->ParameterCache.get(), VB_PARAMETER_CACHE, vb->ParameterCache.get());
  }
  vb->MatrixArrayParameter = owner->MatrixArrayParameter;
  vb->Program = owner->Program;
  vb->mtl.program = owner->mtl.program;
  vb->Type |= VB_EFFECT;
}

// Translates the text into a new program and makes its GPU effect; null on
// success, else what SetVertexProgram answers.
const char* translate(CVertexBuffer* vb, const char* text, int mode) {
  CVertexProgram* vp = new CVertexProgram();
  vb->Program = vp;
  vp->reset(mode);
  vp->fsr_level0 = vb->FSRLevel0;
  vp->fsr_level1 = vb->FSRLevel1;
  if (!vp->read_shader(text, kTranslationFlags)) {
    const char* message = failure_of(vb, text);
    log_line(message);
    return message;
  }
  vb->mtl.program = new_mtl_program(vp);
  // The back end keeps the whole Metal text: the code lines it was
  // assembled from, the effect's functions and its declared names are the
  // translator's work, a few hundred kilobytes per effect, and a scene
  // holds a hundred effects, so they go now.
  vp->cleanbuffs();
  vp->release_work();
  if (!vb->mtl.program->metal_text) vb->mtl.effect_slot = -1;
  else if (EffectLinkAtFirstDraw::on()) vb->mtl.effect_slot = MTLSetProgramVertexBufferLinkedAtFirstDraw(vb->Sync());
  else vb->mtl.effect_slot = MTLSetProgramVertexBuffer(vb->Sync());
  if (vb->mtl.effect_slot < 0) {
    vb->mtl.effect_slot = -1;
    log_line(text);
    return kShaderError;
  }
  vb->UsesValueCoef = vp->isValueCoef();
  BuildParameterCache(vb);
  return nullptr;
}

}  // namespace

namespace {
thread_local bool link_at_first_draw = false;
}  // namespace

EffectLinkAtFirstDraw::EffectLinkAtFirstDraw() : was_(link_at_first_draw) { link_at_first_draw = true; }
EffectLinkAtFirstDraw::~EffectLinkAtFirstDraw() { link_at_first_draw = was_; }
bool EffectLinkAtFirstDraw::on() { return link_at_first_draw; }

const char* CVertexBuffer::SetVertexProgram(const char* text, int mode) {
  if (!text) return kShaderError;
  const bool sharing = sharing_on();
  const int length = int(strlen(text));
  if (!Program) {
    if (sharing)
      if (CShaderString* entry = IsSameShader(text, length);
          entry && (EffectLinkAtFirstDraw::on() || MTLLinkEffect(entry->owner->mtl.effect_slot))) {
        // A buffer that attaches at once learns now whether the shared
        // program links; when it does not, its own translation fails alike.
        entry->users.Add(this);
        share_program(this, entry->owner);
        return nullptr;
      }
    if (const char* failure = translate(this, text, mode)) return failure;
  } else if (attachment_failed(this)) {
    // Nothing is translated again, and a failure stays a failure.
    return failure_of(this, text);
  }
  if (sharing && !SharesProgram && !entry_owned_by(this)) RegisterShader(text, length, this);
  Type |= VB_EFFECT;
  return nullptr;
}

void CVertexBuffer::CloneVertexProgram(CVertexBuffer* other) {
  if (!other || other == this || !other->Program || attachment_failed(other) || Program) return;
  // The program's owner is the buffer that frees it: a user of a user joins
  // the owner. The registry tracks the share so that ownership moves on when
  // the owner goes first.
  CVertexBuffer* owner = other->SharesProgram && other->ProgramOwner ? other->ProgramOwner : other;
  CElement<CShaderString>* e = entry_owned_by(owner);
  CShaderString* entry = e ? &e->data : RegisterShader(nullptr, -1, owner);
  entry->users.Add(this);
  share_program(this, owner);
}

void CVertexBuffer::ReleaseEffect() {
  if (Type & VB_EFFECT) {
    if (ProgramHasUsers) MigrateShader(this);
    else if (SharesProgram) UnregisterShader(this);
    else SuppressShader(this);
  }
  if (!SharesProgram && Program) {
    if (RenderBackEndAlive()) MTLFreeProgramVertexBuffer(Sync());
    FreeParameterRecords(Program);
    delete_mtl_program(mtl.program);
    Program->Free();
    delete Program;
  }
  Program = nullptr;
  ProgramOwner = nullptr;
  SharesProgram = ProgramHasUsers = 0;
  mtl.program = nullptr;
  mtl.effect_slot = -1;
  ParameterCache.reset();
  MatrixArrayParameter = nullptr;
  LightRecords.reset();
  LightRecordsProgram = nullptr;
  memset(AssociationParameters, 0, sizeof AssociationParameters);
  Type &= ~uint32_t(VB_EFFECT);
}

// ---------------------------------------------------------------- registry

CShaderString* IsSameShader(const char* text, int length) {
  if (!text) return nullptr;
  for (CElement<CShaderString>* e = AllocatedShaders.first; e; e = e->next)
    if (e->data.length == length && e->data.text && strcmp(e->data.text, text) == 0) return &e->data;
  return nullptr;
}

// A null text registers a share made without a text (CloneVertexProgram):
// no later text matches it.
CShaderString* RegisterShader(const char* text, int length, CVertexBuffer* owner) {
  CShaderString* entry = AllocatedShaders.InsertLast();
  if (text) {
    entry->text = static_cast<char*>(malloc(size_t(length) + 1));
    memcpy(entry->text, text, size_t(length) + 1);
  }
  entry->length = text ? length : -1;
  entry->owner = owner;
  return entry;
}

void MigrateShader(CVertexBuffer* owner) {
  CElement<CShaderString>* e = entry_owned_by(owner);
  if (!e) return;
  CShaderString& entry = e->data;
  if (!entry.users.first) {
    delete_entry(e);
    return;
  }
  // The departing buffer keeps neither the program nor its GPU effect.
  owner->SharesProgram = 1;
  owner->ProgramHasUsers = 0;
  CVertexBuffer* heir = entry.users.first->data;
  entry.users.DelEl(entry.users.first);
  entry.owner = heir;
  heir->SharesProgram = 0;
  heir->ProgramHasUsers = 1;
  heir->ProgramOwner = nullptr;
  for (CElement<CVertexBuffer*>* u = entry.users.first; u; u = u->next) u->data->ProgramOwner = heir;
}

void UnregisterShader(CVertexBuffer* user) {
  CElement<CShaderString>* e = entry_owned_by(user->ProgramOwner);
  if (!e) return;
  CList<CVertexBuffer*>& users = e->data.users;
  for (CElement<CVertexBuffer*>* u = users.first; u; u = u->next)
    if (u->data == user) {
      users.DelEl(u);
      return;
    }
}

void SuppressShader(CVertexBuffer* owner) {
  if (CElement<CShaderString>* e = entry_owned_by(owner)) delete_entry(e);
}
