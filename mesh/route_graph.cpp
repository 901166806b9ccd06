#include "mesh/route_graph.h"

#include <cmath>
#include <functional>
#include <queue>
#include <utility>

namespace qor::route {

namespace {

constexpr double kTie = 1e-9;

double dist(const Point& p, const Point& q) {
  const double dx = double(p.x) - q.x, dy = double(p.y) - q.y, dz = double(p.z) - q.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

bool RouteGraph::add_point(const Point& p) {
  if (npoints() >= kMaxPoints) return false;
  points_.push_back(p);
  adjacency_dirty_ = true;
  return true;
}

bool RouteGraph::add_link(int32_t a, int32_t b) {
  if (a < 0 || b < 0 || a >= npoints() || b >= npoints() || nlinks() >= kMaxLinks) return false;
  links_.push_back({a, b});
  adjacency_dirty_ = true;
  return true;
}

void RouteGraph::clear_points() {
  points_.clear();
  adjacency_dirty_ = true;
}

void RouteGraph::clear_links() {
  links_.clear();
  adjacency_dirty_ = true;
}

const Point* RouteGraph::point(int32_t n) const { return n >= 0 && n < npoints() ? &points_[size_t(n)] : nullptr; }
const Link* RouteGraph::link(int32_t n) const { return n >= 0 && n < nlinks() ? &links_[size_t(n)] : nullptr; }

bool RouteGraph::link_valid(const Link& l) const { return l.a >= 0 && l.b >= 0 && l.a < npoints() && l.b < npoints(); }

float RouteGraph::link_length(const Link& l) const {
  const Point& p = points_[size_t(l.a)];
  const Point& q = points_[size_t(l.b)];
  const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

int32_t RouteGraph::closest(const Point& p) const {
  float best = float(kFar);
  int32_t found = -1;
  for (int32_t i = 0; i < npoints(); i++) {
    const Point& q = points_[size_t(i)];
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

void RouteGraph::build_adjacency() {
  if (!adjacency_dirty_) return;
  const size_t n = points_.size();
  first_.assign(n + 1, 0);
  // Links left behind by a cleared point table point past the count; they
  // are not walked.
  for (const Link& l : links_) {
    if (!link_valid(l)) continue;
    first_[size_t(l.a) + 1]++;
    if (l.b != l.a) first_[size_t(l.b) + 1]++;
  }
  for (size_t i = 0; i < n; i++) first_[i + 1] += first_[i];
  arcs_.assign(size_t(first_[n]), Arc{0, 0});
  std::vector<int32_t> fill(first_.begin(), first_.end() - 1);
  // In link order, so each point's list runs from its lowest link number.
  for (int32_t i = 0; i < nlinks(); i++) {
    const Link& l = links_[size_t(i)];
    if (!link_valid(l)) continue;
    const float len = float(dist(points_[size_t(l.a)], points_[size_t(l.b)]));
    arcs_[size_t(fill[size_t(l.a)]++)] = {l.b, len};
    if (l.b != l.a) arcs_[size_t(fill[size_t(l.b)]++)] = {l.a, len};
  }
  g_.assign(n, 0.0);
  stamp_.assign(n, 0);
  closed_.assign(n, 0);
  search_ = 0;
  adjacency_dirty_ = false;
}

int32_t RouteGraph::next_on_route(int32_t a, int32_t c, double* length) {
  if (length) *length = -1;
  if (a < 0 || c < 0 || a >= npoints() || c >= npoints() || a == c) return -1;
  build_adjacency();
  if (++search_ == 0) {
    std::fill(stamp_.begin(), stamp_.end(), 0u);
    search_ = 1;
  }
  const Point& goal = points_[size_t(a)];
  using Entry = std::pair<double, int32_t>;  // estimate of the whole route, point
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  auto touch = [&](int32_t v) {
    if (stamp_[size_t(v)] != search_) {
      stamp_[size_t(v)] = search_;
      g_[size_t(v)] = HUGE_VAL;
      closed_[size_t(v)] = 0;
    }
  };
  touch(c);
  g_[size_t(c)] = 0;
  open.push({dist(points_[size_t(c)], goal), c});
  double bound = HUGE_VAL;  // once a is reached: its distance, widened by the tie margin
  // Search from the destination: every point's distance is then its
  // distance to c, which the choice of the first step needs. The search
  // goes on past a until no route within the tie margin is left open, so
  // that every neighbour of a that may tie is settled.
  while (!open.empty()) {
    const auto [f, v] = open.top();
    if (f > bound) break;
    open.pop();
    if (closed_[size_t(v)]) continue;
    closed_[size_t(v)] = 1;
    const double gv = g_[size_t(v)];
    if (v == a) {
      if (gv >= kFar) break;
      bound = gv * (1 + kTie) + 1e-12;
    }
    for (int32_t k = first_[size_t(v)]; k < first_[size_t(v) + 1]; k++) {
      const int32_t w = arcs_[size_t(k)].to;
      touch(w);
      if (closed_[size_t(w)]) continue;
      const double gw = gv + arcs_[size_t(k)].length;
      if (gw < g_[size_t(w)]) {
        g_[size_t(w)] = gw;
        open.push({gw + dist(points_[size_t(w)], goal), w});
      }
    }
  }
  if (stamp_[size_t(a)] != search_ || !closed_[size_t(a)]) return -1;
  const double total = g_[size_t(a)];
  if (total >= kFar) return -1;
  const double limit = total * (1 + kTie) + 1e-12;
  for (int32_t k = first_[size_t(a)]; k < first_[size_t(a) + 1]; k++) {
    const int32_t w = arcs_[size_t(k)].to;
    if (w == a || stamp_[size_t(w)] != search_) continue;
    if (g_[size_t(w)] + arcs_[size_t(k)].length <= limit) {
      if (length) *length = total;
      return w;
    }
  }
  return -1;
}

int32_t RouteGraph::solve(const Point& start, const Point& dest, double* length) {
  if (length) *length = -1;
  const int32_t a = closest(start);
  const int32_t c = closest(dest);
  if (a < 0 || c < 0) return -1;
  return next_on_route(a, c, length);
}

bool RouteGraph::subdivide(int32_t prm) {
  float lmin = float(kFar);
  for (const Link& l : links_)
    if (link_valid(l)) lmin = std::min(lmin, link_length(l));
  if (lmin <= 0) return true;
  const float scale = float(prm) + 2.0f;
  // First the sizes, so that a result past the tables changes nothing.
  std::vector<int64_t> pieces(links_.size(), 1);
  int64_t new_points = 0, new_links = 0;
  for (size_t i = 0; i < links_.size(); i++) {
    const Link& l = links_[i];
    int64_t k = 1;
    if (link_valid(l)) {
      const double kf = std::trunc(double(link_length(l) * scale / lmin));
      k = kf >= 2 ? (kf > double(kMaxLinks) ? int64_t(kMaxLinks) + 1 : int64_t(kf)) : 1;
    }
    pieces[i] = k;
    new_links += k;
    if (k >= 2) new_points += k - 1;
    if (new_links > kMaxLinks || npoints() + new_points > kMaxPoints) return false;
  }
  std::vector<Link> out;
  out.reserve(size_t(new_links));
  points_.reserve(size_t(npoints() + new_points));
  for (size_t i = 0; i < links_.size(); i++) {
    const Link l = links_[i];
    const int64_t k = pieces[i];
    if (k < 2) {
      out.push_back(l);
      continue;
    }
    const Point pa = points_[size_t(l.a)], pb = points_[size_t(l.b)];
    const int32_t u = npoints();
    for (int64_t j = 1; j < k; j++) {
      const float t = float(j) / float(k);
      points_.push_back({pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y), pa.z + t * (pb.z - pa.z)});
    }
    out.push_back({l.a, u});
    for (int64_t j = 0; j + 2 < k; j++) out.push_back({u + int32_t(j), u + int32_t(j) + 1});
    out.push_back({u + int32_t(k) - 2, l.b});
  }
  links_ = std::move(out);
  adjacency_dirty_ = true;
  return true;
}

bool RouteGraph::push(int32_t bank) {
  if (bank < 0 || bank >= kBanks) return false;
  banks_[size_t(bank)].points = points_;
  banks_[size_t(bank)].links = links_;
  return true;
}

bool RouteGraph::pop(int32_t bank) {
  if (bank < 0 || bank >= kBanks) return false;
  points_ = banks_[size_t(bank)].points;
  links_ = banks_[size_t(bank)].links;
  adjacency_dirty_ = true;
  return true;
}

}  // namespace qor::route
