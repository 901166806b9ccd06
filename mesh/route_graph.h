#pragma once
// A graph of route points and undirected links between them, the search
// for the next point to head for on a shortest route, the subdivision of
// long links into evenly spaced short ones, and 64 banks that save and
// restore whole graphs.
//
// A link's length is the 3D distance between its two points. The search is
// A* from the destination towards the start with the straight distance as
// its estimate, so it finds the same answer as trying every route: the
// next point is the far end of the lowest-numbered link from the start
// point that lies on a shortest route (lengths equal within 1e-9 relative
// count as ties).
#include <cstdint>
#include <vector>

namespace qor::route {

struct Point {
  float x = 0, y = 0, z = 0;
};

struct Link {
  int32_t a = 0, b = 0;
};

constexpr int32_t kMaxPoints = 1048576;
constexpr int32_t kMaxLinks = 8388608;
constexpr int32_t kBanks = 64;
// Routes this long or longer are never answers.
constexpr double kFar = 1000000.0;

class RouteGraph {
 public:
  // False when the table is full (nothing added).
  bool add_point(const Point& p);
  // False when a or b is not a point number below the count, or the table
  // is full (nothing added).
  bool add_link(int32_t a, int32_t b);
  void clear_points();
  void clear_links();

  int32_t npoints() const { return static_cast<int32_t>(points_.size()); }
  int32_t nlinks() const { return static_cast<int32_t>(links_.size()); }
  // Null past the counts.
  const Point* point(int32_t n) const;
  const Link* link(int32_t n) const;

  // The first point strictly nearest to p among those nearer than kFar; -1.
  int32_t closest(const Point& p) const;
  // The point following a on a shortest route from a to c, -1 when there is
  // none, when a == c or when either number is not a point. `length` (when
  // given) receives the route's length, or -1.
  int32_t next_on_route(int32_t a, int32_t c, double* length = nullptr);
  // The nearest points to start and dest, then next_on_route.
  int32_t solve(const Point& start, const Point& dest, double* length = nullptr);

  // Cuts every link of length L into k = int(L * (prm + 2) / Lmin) pieces
  // when k >= 2, appending the new points after the old ones. Nothing
  // changes when some link has length 0. False, and nothing changes, when
  // the result would pass the table sizes.
  bool subdivide(int32_t prm);

  // Banks 0 .. 63; false outside. A bank never pushed holds an empty graph.
  bool push(int32_t bank);
  bool pop(int32_t bank);

 private:
  void build_adjacency();
  float link_length(const Link& l) const;
  bool link_valid(const Link& l) const;

  std::vector<Point> points_;
  std::vector<Link> links_;
  struct Bank {
    std::vector<Point> points;
    std::vector<Link> links;
  };
  std::vector<Bank> banks_ = std::vector<Bank>(kBanks);

  // Links by point (compressed rows), rebuilt after any change.
  bool adjacency_dirty_ = true;
  struct Arc {
    int32_t to;
    float length;
  };
  std::vector<int32_t> first_;
  std::vector<Arc> arcs_;
  // Search scratch, kept between searches; a stamp marks the entries of
  // the present search.
  std::vector<double> g_;
  std::vector<uint32_t> stamp_;
  std::vector<uint8_t> closed_;
  uint32_t search_ = 0;
};

}  // namespace qor::route
