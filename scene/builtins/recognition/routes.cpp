// Route graphs of scripts: points and undirected links they register, the
// nearest point to a position, the next point to head for on a shortest
// route, the subdivision of long links and 64 saved graphs. The graph is
// process-wide and outlives scene changes, as scripts keep building on it.
//
// Point and link numbers past the counts, bank numbers outside 0 .. 63,
// links to points that do not exist and graphs past the table sizes are
// refused with -1 and change nothing.
#include "mesh/route_graph.h"
#include "scene/builtins/recognition/modelling_rows.h"
#include "script/runtime/builtin_kit.h"

using namespace builtins;
using qor::route::Point;

namespace {

qor::route::RouteGraph& Graph() {
  static qor::route::RouteGraph g;
  return g;
}

int32_t result_astar = -1;

bool point_arg(Variable& v, Point& p) {
  const float* f = VectorArg(v);
  if (!f) return false;
  p = {f[0], f[1], f[2]};
  return true;
}

int32_t register_point(Variable* v) {
  return Graph().add_point({v[0].value_float, v[1].value_float, v[2].value_float}) ? DONE : FAILED;
}

int32_t register_point_v(Variable* v) {
  Point p;
  return point_arg(v[0], p) && Graph().add_point(p) ? DONE : FAILED;
}

int32_t clear_points(Variable*) {
  Graph().clear_points();
  return DONE;
}

int32_t register_link(Variable* v) { return Graph().add_link(v[0].value_int, v[1].value_int) ? DONE : FAILED; }

int32_t clear_links(Variable*) {
  Graph().clear_links();
  return DONE;
}

int32_t nb_points(Variable*) { return Graph().npoints(); }
int32_t nb_links(Variable*) { return Graph().nlinks(); }

int32_t get_point(Variable* v) {
  const Point* p = Graph().point(v[0].value_int);
  float* out = VectorArg(v[1]);
  if (!p || !out) return FAILED;
  out[0] = p->x;
  out[1] = p->y;
  out[2] = p->z;
  return DONE;
}

int32_t link_a(Variable* v) {
  const qor::route::Link* l = Graph().link(v[0].value_int);
  return l ? l->a : FAILED;
}

int32_t link_b(Variable* v) {
  const qor::route::Link* l = Graph().link(v[0].value_int);
  return l ? l->b : FAILED;
}

int32_t closest(Variable* v) {
  Point p;
  return point_arg(v[0], p) ? Graph().closest(p) : FAILED;
}

int32_t solve(Variable* v) {
  Point s, d;
  if (!point_arg(v[0], s) || !point_arg(v[1], d)) return FAILED;
  result_astar = Graph().solve(s, d);
  return result_astar;
}

int32_t normalize(Variable*) { return Graph().subdivide(0) ? DONE : FAILED; }
int32_t normalize_coef(Variable* v) { return Graph().subdivide(v[0].value_int) ? DONE : FAILED; }
int32_t push_bank(Variable* v) { return Graph().push(v[0].value_int) ? DONE : FAILED; }
int32_t pop_bank(Variable* v) { return Graph().pop(v[0].value_int) ? DONE : FAILED; }

using qor::registry_rows::as_int;
constexpr qor::registry::BuiltinRow<IntCallback> kRows[] = {
    {"AstarRegisterPoint", as_int<register_point>},
    {"AstarRegisterPointV", as_int<register_point_v>},
    {"AstarClearPoints", as_int<clear_points>},
    {"AstarRegisterLink", as_int<register_link>},
    {"AstarClearLinks", as_int<clear_links>},
    {"AstarNbPoints", as_int<nb_points>},
    {"AstarNbLinks", as_int<nb_links>},
    {"AstarGetPoint", as_int<get_point>},
    {"AstarLinkA", as_int<link_a>},
    {"AstarLinkB", as_int<link_b>},
    {"AstarClosest", as_int<closest>},
    {"AstarSolve", as_int<solve>},
    {"AstarNormalize", as_int<normalize>},
    {"AstarNormalizeCoef", as_int<normalize_coef>},
    {"AstarPushBank", as_int<push_bank>},
    {"AstarPopBank", as_int<pop_bank>},
};

}  // namespace

void RouteBuiltinsInstall() { qor::registry::bind_builtins(kRows); }
