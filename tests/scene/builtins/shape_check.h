#pragma once
// Checks of the volume, form, surface and outline rows against their
// peers: shape_reference.py (scipy, numpy, skimage, shapely) and CGAL's
// polygon-mesh tests.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mesh/object3d.h"
#include "tests/support/support.h"

namespace shape_check {

inline std::string Python() { return "/usr/bin/python3 " QOR_SOURCE_DIR "/tests/scene/builtins/shape_reference.py "; }

// Whether the peer's modules are installed: found, not imported (an import
// of skimage alone costs over half a second, and the peer run that follows
// imports them anyway and fails its check when one is broken).
inline bool Available() { return qor_test::have_python_modules("skimage scipy shapely"); }

inline std::string Temp(const char* what) {
  return testing::TempDir() + "qor_shape_" + what + "_" + std::to_string(getpid());
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  fclose(f);
  return b;
}

struct Iso {
  bool ok = false;
  double area = 0, volume = 0, hausdorff = 0;
  std::string text;
};

// The field sampled at n^3 points from lo with the spacing, and the mesh's
// positions (with the offset), written for the peer's iso command; the
// file's path, empty when it cannot be written.
inline std::string WriteIso(const std::function<float(float, float, float)>& field, int n, float lo, float spacing,
                            float level, const CObject3D& o, const CVector& offset) {
  static int files = 0;
  const std::string path = Temp("iso") + "_" + std::to_string(files++) + ".txt";
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return "";
  fprintf(f, "%d %g %g %g\n", n, lo, spacing, level);
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      for (int z = 0; z < n; z++)
        fprintf(f, "%.9g\n", field(lo + spacing * float(x), lo + spacing * float(y), lo + spacing * float(z)));
  fprintf(f, "%d %d\n", o.nVertices, o.nFaces);
  for (int i = 0; i < o.nVertices; i++) {
    const CVector p = o.Vertices[i].Stok + offset;
    fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
  }
  for (int i = 0; i < o.nFaces; i++) fprintf(f, "%d %d %d\n", o.Faces[i].n0, o.Faces[i].n1, o.Faces[i].n2);
  return fclose(f) == 0 ? path : "";
}

// The iso peer of a test process, kept for its later requests: skimage's
// import costs over half a second, a comparison a few milliseconds. It runs
// on a socket pair, so that a write to a peer that has ended is an error
// (MSG_NOSIGNAL) and not a signal ending the test; it ends at the end of
// its input, when the process drops it.
class IsoPeer {
 public:
  IsoPeer() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls between fork and exec.
      dup2(fds[1], 0);
      dup2(fds[1], 1);
      execl("/usr/bin/python3", "python3", QOR_SOURCE_DIR "/tests/scene/builtins/shape_reference.py", "serve",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    fd_ = fds[0];
    from_ = fdopen(fd_, "r");
  }
  ~IsoPeer() {
    if (fd_ >= 0) shutdown(fd_, SHUT_WR);
    if (from_) fclose(from_);
    else if (fd_ >= 0) close(fd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  IsoPeer(const IsoPeer&) = delete;
  IsoPeer& operator=(const IsoPeer&) = delete;

  // The peer's lines answering one request line, up to its "end"; false
  // when the peer is gone (it did not start, or a request ended it).
  bool Ask(const std::string& request, std::vector<std::string>& lines) {
    if (!from_) return false;
    const std::string line = request + "\n";
    for (size_t sent = 0; sent < line.size();) {
      const ssize_t n = send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += size_t(n);
    }
    char buf[4096];
    while (fgets(buf, sizeof buf, from_)) {
      std::string l = buf;
      if (!l.empty() && l.back() == '\n') l.pop_back();
      if (l == "end") return true;
      lines.push_back(l);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  FILE* from_ = nullptr;
};

// skimage's answers for written files (path, spacing), one peer request
// for all: a result per file, in their order; the files are removed. A
// peer that failed a request is replaced for the next one.
inline std::vector<Iso> CompareIsoFiles(const std::vector<std::pair<std::string, float>>& files) {
  static std::unique_ptr<IsoPeer> peer;
  std::vector<Iso> out(files.size());
  std::string request = "iso";
  bool written = true;
  for (const auto& [path, spacing] : files) {
    written = written && !path.empty();
    request += " " + path + " " + std::to_string(spacing);
  }
  if (!written || files.empty()) return out;
  if (!peer) peer = std::make_unique<IsoPeer>();
  std::vector<std::string> lines;
  if (!peer->Ask(request, lines)) peer.reset();
  for (const auto& [path, spacing] : files) remove(path.c_str());
  for (size_t k = 0; k < out.size() && k < lines.size(); k++) {
    Iso& r = out[k];
    r.text = lines[k];
    r.ok = sscanf(r.text.c_str(), "%lf %lf %lf", &r.area, &r.volume, &r.hausdorff) == 3;
  }
  return out;
}

// The mesh's positions (with the offset) against skimage on the field
// sampled at n^3 points from lo with the spacing.
inline Iso CompareIso(const std::function<float(float, float, float)>& field, int n, float lo, float spacing,
                      float level, const CObject3D& o, const CVector& offset) {
  return CompareIsoFiles({{WriteIso(field, n, lo, spacing, level, o, offset), spacing}})[0];
}

struct Solid {
  bool closed = false, valid = false;
  double area = 0, volume = 0;
  int degenerate = 0, refused = 0;
};

// CGAL's view of the mesh, corners at one place made one vertex.
Solid Cgal(const CObject3D& o);

}  // namespace shape_check
