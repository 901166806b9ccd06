// The clone table of the current scene saved to and read from a script
// file, field by field in the clone record's order.
#include <unordered_map>

#include "foundation/checked.h"
#include "foundation/log.h"
#include "foundation/textbuf.h"
#include "scene/builtins/builtins.h"
#include "scene/builtins/object_lookup.h"
#include "scene/builtins/scene_files.h"
#include "script/compiler/fault.h"
#include "script/runtime/hooks.h"

using namespace qor::rt;

int (*clone_tree_node_slots)(const CTree* tree) = nullptr;

namespace {

static_assert(sizeof(CVector) == 12 && sizeof(CMatrix) == 64, "clone fields are written as they lie");

// One pass over the fields before and after the function references and
// the pivot block; Io::field reads or writes one value.
template <class Io, class Clone>
void head_fields(Io& io, Clone& c) {
  io.field(c.position), io.field(c.rotation), io.field(c.scale), io.field(c.drawPosition);
  io.field(c.drawFlag), io.field(c.drawnLastFrame), io.field(c.object), io.field(c.type), io.field(c.shadow);
  io.field(c.key1), io.field(c.key2), io.field(c.interpolation1), io.field(c.key3), io.field(c.key4);
  io.field(c.interpolation2), io.field(c.interpolation), io.field(c.animMode), io.field(c.pivotsInUse);
  io.field(c.onGround), io.field(c.effect), io.field(c.shadowEffect);
}

template <class Io, class Clone>
void tail_fields(Io& io, Clone& c) {
  io.field(c.tag), io.field(c.deformablePivot), io.field(c.deformable), io.field(c.visible);
  io.field(c.shadowPassFlag), io.field(c.drawEnviro), io.field(c.drawPassFlag), io.field(c.onlyShadow);
  io.field(c.forceDraw), io.field(c.vsParam), io.field(c.psParam), io.field(c.values), io.field(c.floatValues);
  io.field(c.param), io.field(c.optimizedOcclusion), io.field(c.occlusionMultiplier), io.field(c.occlusionState);
  io.field(c.height);
}

struct Writer {
  ByteOut& out;
  template <class T>
  void field(const T& v) {
    out.put(v);
  }
};

struct Reader {
  ByteIn& in;
  template <class T>
  void field(T& v) {
    in.get(v);
  }
};

// Positions of functions in the running program's list, looked up once
// per function.
struct FunctionPositions {
  Fonction* running = nullptr;
  std::unordered_map<const void*, int32_t> known;
  int32_t of(const void* fn) {
    if (!fn || !running) return -1;
    auto [it, fresh] = known.try_emplace(fn, -1);
    if (fresh) it->second = running->QuelleFonctionFromPtr(static_cast<const Fonction*>(fn));
    return it->second;
  }
};

// The pivot matrices a clone writes: as many as its object's bone tree has
// node slots, and never more than the block it holds.
int32_t pivots_to_write(const QOR& scene, const QORClone& c) {
  if (!c.pivots.m || !clone_tree_node_slots) return -1;
  const CTree* tree = qor::slot_value(scene.WorldTrees, c.object, static_cast<CTree*>(nullptr));
  if (!tree) return -1;
  int32_t n = clone_tree_node_slots(tree);
  if (n < 0) return -1;
  return n < c.pivots.count ? n : c.pivots.count;
}

// A clone names an object of the tables (or none, -1); the drawing and
// the bone trees index the tables with it.
bool object_known(int32_t i, const QORClone& c) {
  if (c.object >= -1 && c.object < QOR_MAX_OBJECTS) return true;
  char line[128];
  qor::str_format(line, sizeof line, "fileReadClonesData: clone %d refused: object %d is outside 0..%d", i,
                  c.object, QOR_MAX_OBJECTS - 1);
  qor::log_text("scene", qor::LogLevel::Warning, line);
  return false;
}

bool read_pivots(ByteIn& in, QORClone& c) {
  int32_t n = in.i32();
  if (in.failed || n < 0) return !in.failed;
  if (n > CLONE_MAX_PIVOTS || static_cast<uint64_t>(n) * sizeof(CMatrix) > in.remaining() || !c.pivots.Reset(n)) {
    in.failed = true;
    return false;
  }
  return in.get(c.pivots.m, static_cast<size_t>(n) * sizeof(CMatrix));
}

}  // namespace

bool write_clones(ByteOut& out, const QOR& scene, Fonction* running) {
  int32_t count = scene.nbClones < 0 ? 0 : scene.nbClones;
  if (count > QOR_MAX_CLONES) count = QOR_MAX_CLONES;
  out.put(count);
  FunctionPositions positions{running, {}};
  Writer w{out};
  for (int32_t i = 0; i < count && !out.failed; i++) {
    const QORClone& c = scene.Clones[i];
    head_fields(w, c);
    for (const void* fn : c.functions) out.put(positions.of(fn));
    out.put(c.world);
    int32_t n = pivots_to_write(scene, c);
    out.put(n);
    if (n > 0) out.put(c.pivots.m, static_cast<size_t>(n) * sizeof(CMatrix));
    tail_fields(w, c);
  }
  return !out.failed;
}

int32_t read_clones(ByteIn& in, QOR& scene, Fonction* running) {
  scene.resetClones();
  int32_t n = in.i32();
  if (in.failed) return -1;
  if (n < 1) return n;
  if (n > QOR_MAX_CLONES) return -1;
  Reader r{in};
  for (int32_t i = 0; i < n; i++) {
    QORClone& c = scene.Clones[i];
    head_fields(r, c);
    if (!in.failed && !object_known(i, c)) in.failed = true;
    for (void*& fn : c.functions) {
      int32_t at = in.i32();
      fn = at >= 0 && running ? running->FonctionAt(at) : nullptr;
    }
    in.get(c.world);
    read_pivots(in, c);
    tail_fields(r, c);
    c.body = nullptr;
    if (in.failed) {
      // An entry cut short, or refused, is not a clone.
      scene.resetClone(i);
      return -1;
    }
    scene.nbClones = i + 1;
  }
  return n;
}

int32_t script_file_write_clones_data(Variable* v) {
  ByteOut out;
  if (!builtins::ActingScene() || !handle_out(v[0].value_int, out)) return -1;
  return write_clones(out, *builtins::ActingScene(), function_in_execution) && out.finish() ? 1 : -1;
}

int32_t script_file_read_clones_data(Variable* v) {
  ByteIn in;
  if (!builtins::ActingScene() || !handle_in(v[0].value_int, in)) return -1;
  return read_clones(in, *builtins::ActingScene(), function_in_execution);
}
