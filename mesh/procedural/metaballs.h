#pragma once
// Blobby fields of balls and tubes, each adding or subtracting a strength
// over a squared distance, meshed at an iso level by the polygoniser.
#include <cstdint>

#include "mesh/procedural/polygoniser.h"

// The drawing buffer the metaball mesh may fill. The mesh library does not
// reach the 3D API: the layer that owns a vertex buffer plugs it in here.
struct IsoBufferHook {
  virtual ~IsoBufferHook() = default;
  // Allocates nv vertices and ni indices; the format carries normals when
  // normalMapping is set.
  virtual void Begin(int nv, int ni, bool normalMapping) = 0;
  virtual void Indices(int triangle, int a, int b, int c) = 0;
  virtual void Vertex(int i, const CVector& p, const CVector& n, float u, float v) = 0;
  virtual void End(int nv, int ni) = 0;
  virtual void Release() = 0;
};

float dist(CVector& a, CVector& b);
float DistancePointSegment(CVector& p, CVector& a, CVector& b);
float PotentielPointSegment(CVector& p, CVector& a, CVector& b, float sa, float sb);

class CMetaballs : public CPolygoniser {
 public:
  static constexpr int MAX_BALLS = 4096;
  static constexpr int MAX_TUBES = 4096;

  struct Ball {
    CVector centre;
    float strength;
    int32_t subtract;
  };
  struct Tube {
    CVector a, b;
    float sa, sb;
    int32_t subtract;
  };

  float second = 0;
  int nBalls = 0;
  int nTubes = 0;
  int nCells = -1;
  unsigned char centring = 1, useVB = 1, normalMapping = 1;
  CVector centre{0, 0, 0};
  CVector boxMin{0, 0, 0}, boxMax{0, 0, 0};
  float extent = 100000;
  IsoBufferHook* buffer = nullptr;  // filled when useVB is on and it is set
  int bufferFilled = 0;
  // The tables come last, so that the fields above share the pages the
  // constructor writes anyway and the tables' pages stay untouched.
  Ball balls[MAX_BALLS];
  Tube tubes[MAX_TUBES];

  CMetaballs();
  ~CMetaballs() override;

  // Append a ball or a tube; its index, or -1 when the table is full.
  int AddMetaball(CVector c, float s);
  int SubMetaball(CVector c, float s);
  int AddMetaballTube(CVector a, CVector b, float sa, float sb);
  int SubMetaballTube(CVector a, CVector b, float sa, float sb);

  void SetEquipotentielle(float level, float second2);
  float Potentiel(CVector& p);
  // The unit normal toward lower field values; (0, -1, 0) where the
  // gradient vanishes.
  CVector Gradiant(CVector& p);
  // Corner tables, sampling box and index range. False (with a log line)
  // when the level or the step is not finite and positive or the box does
  // not fit in an index range.
  bool Init();
  // The whole computation: the number of cells, or -1 with neither ball nor
  // tube, or when the level, step or grid size is refused.
  int Calculate();
  void Free();

  float Sample(const CVector& p) override;
  bool PureField() const override { return true; }

 private:
  int Append(bool tube, bool subtract, CVector a, CVector b, float sa, float sb);
  void SampleMarked(size_t nx1, size_t ny1, size_t nz1);
  void MarkAround(const CVector& p, float radius);
  void Finish();
};

// The frame update's preview of metaball marker objects reads this one.
extern CMetaballs METABALLS;
