// The bank file layout: one set of field functions describes the file; the
// writer and the reader both walk it, so the layout lives in one place.
#include "mesh/toolbox/bank_file.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/bytereader.h"
#include "mesh/object3d.h"

namespace {

constexpr int kBankIntFields = 8;

struct BankHeader {
  int32_t V = 0, F = 0, K = 0, state = 0, parameter = 0, drawing = 0, third = 0, textLength = 0;
};

struct BankFace {
  int32_t w[kBankIntFields] = {};  // n0 n1 n2 texture texture2 flag tag selection
};

struct BankWriter {
  std::vector<uint8_t>& out;
  template <class T>
  bool field(T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof v);
    return true;
  }
  bool bytes(char* p, size_t n) {
    out.insert(out.end(), p, p + n);
    return true;
  }
};

struct BankReader {
  qor::ByteReader& in;
  template <class T>
  bool field(T& v) {
    return in.get(v);
  }
  bool bytes(char* p, size_t n) { return in.read(p, n); }
};

template <class IO>
bool bank_header(IO& io, BankHeader& h) {
  return io.field(h.V) && io.field(h.F) && io.field(h.K) && io.field(h.state) && io.field(h.parameter) &&
         io.field(h.drawing) && io.field(h.third) && io.field(h.textLength);
}

template <class IO>
bool bank_vertex(IO& io, CVertex& v) {
  return io.field(v.Stok.x) && io.field(v.Stok.y) && io.field(v.Stok.z) && io.field(v.Map.x) && io.field(v.Map.y);
}

template <class IO>
bool bank_key(IO& io, CShortVertex& k) {
  return io.field(k.Stok.x) && io.field(k.Stok.y) && io.field(k.Stok.z);
}

template <class IO>
bool bank_face(IO& io, BankFace& f) {
  for (int32_t& w : f.w)
    if (!io.field(w)) return false;
  return true;
}

constexpr uint64_t kBankVertexBytes = 20, kBankKeyBytes = 12, kBankFaceBytes = 32;

BankFace face_words(const CFace& f) {
  return {{f.n0, f.n1, f.n2, f.nT, f.nT2, f.flag, f.tag, f.tag2}};
}

void set_face(CFace& f, const BankFace& b) {
  f.Init(b.w[0], b.w[1], b.w[2]);
  f.nT = short(b.w[3]);
  f.nT2 = short(b.w[4]);
  f.flag = uint8_t(b.w[5]);
  f.tag = b.w[6];
  f.tag2 = short(b.w[7]);
}

bool read_body(qor::ByteReader& r, BankReader& io, const BankHeader& h, CObject3D* o) {
  if (h.textLength > 0) {
    if (!r.fits(uint64_t(h.textLength), 1, INT_MAX)) return false;
    o->AnimString = static_cast<char*>(calloc(size_t(h.textLength) + 1, 1));
    if (!o->AnimString || !io.bytes(o->AnimString, size_t(h.textLength))) return false;
    // With keys the text holds one string per key: fewer strings would send
    // the text's readers past its end.
    if (h.K > 0 && std::count(o->AnimString, o->AnimString + h.textLength, '\0') < h.K - 1) return false;
  }
  if (!r.fits(uint64_t(h.V), kBankVertexBytes, INT_MAX)) return false;
  for (int i = 0; i < h.V; i++) bank_vertex(io, o->Vertices[i]);
  if (h.V > 0) {
    if (!r.fits(uint64_t(h.K) * uint64_t(h.V), kBankKeyBytes, uint64_t(h.K) * uint64_t(h.V))) return false;
    if (!o->AllocKeys(h.K)) return false;
    for (int k = 0; k < h.K; k++)
      for (int i = 0; i < h.V; i++) bank_key(io, o->Keys[k][i]);
  }
  if (!r.fits(uint64_t(h.F), kBankFaceBytes, INT_MAX)) return false;
  for (int f = 0; f < h.F; f++) {
    BankFace b;
    if (!bank_face(io, b)) return false;
    for (int c = 0; c < 3; c++)
      if (b.w[c] < 0 || b.w[c] >= h.V) return false;
    set_face(o->Faces[f], b);
  }
  return !r.failed;
}

}  // namespace

std::vector<uint8_t> BankBytes(const CObject3D& src) {
  CObject3D& o = const_cast<CObject3D&>(src);  // the walk writes nothing back
  std::vector<uint8_t> out;
  BankWriter io{out};
  const int nKeys = std::clamp(o.nKeys, 0, MESH_MAX_KEYS);
  BankHeader h{o.nVertices, o.nFaces, nKeys, o.Status, o.Attribut, o.FullStream ? 1 : 0, o.Attribut2,
               anim_stringlen(&o)};
  bank_header(io, h);
  if (h.textLength > 0) io.bytes(o.AnimString, size_t(h.textLength));
  for (int i = 0; i < o.nVertices; i++) bank_vertex(io, o.Vertices[i]);
  for (int k = 0; k < nKeys && o.nVertices > 0; k++)
    for (int i = 0; i < o.nVertices; i++) {
      CShortVertex none{};
      bank_key(io, o.Keys[k] ? o.Keys[k][i] : none);
    }
  for (int f = 0; f < o.nFaces; f++) {
    BankFace b = face_words(o.Faces[f]);
    bank_face(io, b);
  }
  return out;
}

CObject3D* ReadBank(const uint8_t* data, size_t size) {
  qor::ByteReader r(data, size);
  BankReader io{r};
  BankHeader h;
  if (!bank_header(io, h) || h.V < 0 || h.F < 0 || h.K < 0 || h.textLength < 0 || h.K > MESH_MAX_KEYS) return nullptr;
  // The arrays are made only once the bytes left could hold them.
  const uint64_t need = uint64_t(h.textLength) + uint64_t(h.V) * kBankVertexBytes +
                        (h.V > 0 ? uint64_t(h.K) * uint64_t(h.V) * kBankKeyBytes : 0) +
                        uint64_t(h.F) * kBankFaceBytes;
  if (need > r.left()) return nullptr;
  auto* o = new CObject3D();
  o->Init(h.V, h.F);
  o->Status = h.state;
  o->Attribut = h.parameter;
  o->FullStream = h.drawing == 1 ? 1 : 0;
  o->Attribut2 = h.third;
  if (!read_body(r, io, h, o)) {
    o->Free();
    delete o;
    return nullptr;
  }
  o->SetFaces();
  o->CalculateNormals(-1);
  return o;
}
