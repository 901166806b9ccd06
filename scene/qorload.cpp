// The package reader: the read source, the header and its optional blocks,
// the order of the sections and the progress reports. Every count and
// length is checked against its table and the bytes left; the first value
// refused stops the load, joins the workers, cleans the scene and leaves
// the reason, the section and the offset in LoadError.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/myfile.h"
#include "foundation/textbuf.h"
#include "scene/release_steps.h"
#include "scene/qorload_internal.h"

namespace {

constexpr int SCRIPT_TEXT_CAP = 2 * 1024 * 1024;
constexpr int SCRIPT_TEXT_V1 = 8192;
constexpr int SCRIPT_TEXT_V2 = 131072;
constexpr int EMPTY_TEXT_SIZE = 16;
constexpr size_t PACKAGE_FILE_CAP = (size_t)1 << 31;

void report(QOR& s, const char* text, float fraction) {
  if (s.ProgressCallback) s.ProgressCallback(text, fraction);
}

// Text i of the scene replaced by n bytes from the source (n = 0: empty).
bool read_text(QORReader& r, int i, uint32_t n, bool keep) {
  if (!r.count(n, SCRIPT_TEXT_CAP, 1, "a script text is longer than its buffer or the package")) return false;
  const uint8_t* p = r.in.take(n);
  if (!keep) return r.ok();
  char* t = (char*)malloc(n + 1 > EMPTY_TEXT_SIZE ? n + 1 : EMPTY_TEXT_SIZE);
  if (!t) return r.refuse("no memory for a script text");
  if (n) memcpy(t, p, n);
  t[n] = 0;
  free(r.s.TextBuffers[i]);
  r.s.TextBuffers[i] = t;
  return true;
}

bool read_scripts(QORReader& r, int version) {
  QOR& s = r.s;
  const bool keep = !s.MergeLoad;
  if (version <= 3) {
    if (!read_text(r, 0, version == 1 ? SCRIPT_TEXT_V1 : SCRIPT_TEXT_V2, keep)) return false;
  } else if (!read_text(r, 0, r.u32(), keep)) {
    return false;
  }
  int32_t settings[QOR_SCRIPT_OPTIONS] = {};
  if (version >= 3) {
    r.in.read(settings, sizeof settings);
    if (!r.ok()) return false;
    if (keep) memcpy(s.ScriptOptions, settings, sizeof settings);
  }
  for (int i = 1; i < QOR_SCRIPT_TEXTS; i++) {
    uint32_t n = version == 5 ? r.u32() : 0;
    if (!r.ok() || !read_text(r, i, n, keep)) return false;
  }
  return true;
}

bool read_links(QORReader& r, int version) {
  QOR& s = r.s;
  const int32_t n = r.i32();
  if (!r.count(n, QOR_MAX_LINKS, 8, "the link count exceeds the table")) return false;
  for (int i = 0; i < n; i++) {
    QORLink& l = s.Links[i];
    l.owner = (int16_t)(r.i32() & 0xFFFF);
    int children = 0;
    if (version == 2) {
      children = (int16_t)r.in.get_u16();
      l.value = r.in.get_u16();
    } else {
      children = (int16_t)(r.i32() & 0xFFFF);
    }
    if (!r.ok()) return false;
    if (!r.count(children, QOR_LINKS_PER_RECORD, version == 2 ? 16 : 4, "a link has more children than its record"))
      return false;
    l.count = (int16_t)children;
    r.in.read(l.linked, (size_t)children * 4);
    for (int k = 0; k < children; k++) l.offsets[k] = version == 2 ? r.vec() : CVector{0, 0, 0};
    if (!r.ok()) return false;
  }
  s.nbLinks = n;
  return true;
}

bool read_optional_blocks(QORReader& r) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  r.section = "comment";
  if (!s.MergeLoad) memset(s.Comment, 0, sizeof s.Comment);
  if (h.HasDescription) {
    const uint8_t* p = r.in.take(QOR_DESCRIPTION_SIZE);
    if (!r.ok()) return false;
    if (!s.MergeLoad) {
      memcpy(s.Comment, p, QOR_DESCRIPTION_SIZE);
      s.Comment[QOR_DESCRIPTION_SIZE - 1] = 0;
    }
  }
  r.section = "thumbnail";
  if (h.HasThumbnail) {
    const int32_t n = r.i32();
    if (!r.count(n, INT32_MAX, 1, "the thumbnail is longer than the package")) return false;
    s.SetThumb(r.in.take((size_t)n), n);
  }
  r.section = "script texts";
  if (h.ScriptsLevel >= 1 && h.ScriptsLevel <= 5 && !read_scripts(r, h.ScriptsLevel)) return false;
  r.section = "world modes";
  if (h.DynamicFlagsLevel == 1 || h.DynamicFlagsLevel == 2) {
    memset(s.WorldDynamic, 0, sizeof s.WorldDynamic);
    r.in.read(s.WorldDynamic, h.DynamicFlagsLevel == 1 ? 2048 : QOR_MAX_OBJECTS);
    if (!r.ok()) return false;
  } else {
    memset(s.WorldDynamic, 0, sizeof s.WorldDynamic);
  }
  r.section = "links";
  if ((h.LinksLevel == 1 || h.LinksLevel == 2) && !read_links(r, h.LinksLevel)) return false;
  return true;
}

void apply_header(QORReader& r) {
  QOR& s = r.s;
  const QORHeader& h = s.Header;
  s.StatusTagsOff = h.PackedSettings == 0 ? 0 : 1;
  if (!s.MergeLoad) s.ShadowLevel = s.ShadowLevelCopies[0] = s.ShadowLevelCopies[1] = h.ShadowLevel;
  if (h.RawContainers) r.block.setRaw();
  s.GlowTextures = h.TextureLoadMode;
  if (r.flags & LOAD_SHADOWS_FORCED) s.ShadowLevel = s.ShadowLevelCopies[0] = s.ShadowLevelCopies[1] = 2;
  if (!s.MergeLoad) {
    s.SceneOption340 = h.SceneOption340;
    s.BumpMode = h.BumpMode;
  }
  if (r.flags & LOAD_BUMP_WORLD) s.BumpMode = 1;
  if (!s.MergeLoad) s.KeepLightsOnce = (r.flags & LOAD_KEEP_LIGHTS) ? 1 : 0;
  if (s.EnvironmentPrecalc <= 1) s.EnvironmentPrecalc = h.VegetationShadowMaps;
}

// The body: sections in file order, each after its progress report.
bool read_body(QORReader& r, bool& lightingPresent) {
  QOR& s = r.s;
  report(s, "keyframes...", 0.0f);
  if (!LoadKeyFrames(r) || !LoadViewState(r)) return false;
  report(s, "vegetals...", 0.05f);
  if (!LoadVegetation(r)) return false;
  report(s, "world precalc...", 0.1f);
  if (!LoadPrecalc(r, lightingPresent)) return false;
  report(s, "lightmaps...", 0.15f);
  if (!LoadLightmaps(r, lightingPresent)) return false;
  report(s, "world objects...", 0.2f);
  if (!LoadWorldObjects(r)) return false;
  report(s, "objects added...", 0.25f);
  if (!LoadAddedObjects(r)) return false;
  report(s, "misc stuffs...", 0.3f);
  return LoadMisc(r) && LoadTextures(r) && LoadBumps(r) && LoadTrailer(r);
}

// The scene state every load starts from, before the source is read.
void prepare_scene(QOR& s, uint32_t flags) {
  s.InitLZ();
  s.GlowLevel = 0;
  s.ShadowMapPrecision = 0;
  memset(s.TextureUnpacked, 0, sizeof s.TextureUnpacked);
  if (flags & LOAD_SECONDARY) s.IsSecondary = 1;
  s.RegisteredScenes.Free();
  memset(s.SlotUploadPending, 0, sizeof s.SlotUploadPending);
  if (!s.MergeLoad && !(flags & LOAD_KEEP_LIGHTS))
    for (float& v : s.LightSoftShadow) v = 0.042f;
  s.PlacementMatrix.Id();
  s.PlacementPosition = s.PlacementVector = {0, 0, 0};
  for (int32_t& m : s.SceneValueF) m = 15;
  memset(s.SceneValueD, 0, sizeof s.SceneValueD);
  memset(s.SceneValueE, 0, sizeof s.SceneValueE);
  s.SceneID = 0;
  memset(s.AddedVisible, 1, sizeof s.AddedVisible);
  memset(s.AddedShadowOnly, 0, sizeof s.AddedShadowOnly);
  memset(s.AddedAnimated, 1, sizeof s.AddedAnimated);
  ClearOcclusionMarks(s);
}

// A replacing load empties the scene: without textures in the package the
// slots stay; a fixed texture set keeps them too (its objects still go, so
// none of the last scene's objects outlives the load).
void reset_for_load(QOR& s, uint32_t flags) {
  if (flags & LOAD_ON_THE_FLY) return;
  s.ResetWorldObjectsAnd(s.Header.TexturesMode > 0 && s.FixedTextureSet == 0 ? 1 : 0);
}

// 1 + the highest texture slot in use: where a merge load's slots begin.
int texture_base(const QOR& s) {
  for (int n = QOR_TEXTURE_SLOTS - 1; n >= 0; n--)
    if (s.Textures[n].used) return n + 1;
  return 0;
}

// The bytes of the package: the installed package image, the memory block
// or the whole file.
bool take_source(const char* path, const char* data, int dataLength, std::vector<uint8_t>& file,
                 const uint8_t*& bytes, size_t& size, char* error, size_t cap) {
  if (MyFILEBuffer) {
    const uint8_t* end = MyFILEBufferStart + MyFILEBufferSize;
    bytes = MyFILEBuffer;
    size = MyFILEBuffer < end ? (size_t)(end - MyFILEBuffer) : 0;
    return true;
  }
  if (data && dataLength >= 1) {
    bytes = (const uint8_t*)data;
    size = (size_t)dataLength;
    return true;
  }
  std::string why;
  if (!path || !qor::read_whole_file(path, file, PACKAGE_FILE_CAP, &why)) {
    qor::str_format(error, cap, "cannot open the package \"%s\": %s", path ? path : "",
                    path ? why.c_str() : "no file named");
    return false;
  }
  bytes = file.data();
  size = file.size();
  return true;
}

}  // namespace

bool QORReader::refuse(const char* why) {
  if (!refused) {
    qor::str_format(errorText, errorCap, "%s (section %s, offset %zu)", why, section, in.pos);
    refusedAt = in.pos;
    reason = why;
  }
  refused = true;
  return false;
}

bool QORReader::refuseJobs() {
  if (s.LZErrorAt == UINT64_MAX) return refuse(s.LZError);
  qor::str_copy(errorText, errorCap, s.LZError);
  refusedAt = (size_t)s.LZErrorAt;
  refused = true;
  return false;
}

bool QORReader::joinJobs() {
  s.WaitLZ();
  return !s.LZFailures || refuseJobs();
}

bool QORReader::ok() { return !in.failed || refuse("the package ends early"); }

bool QORReader::getBlock() {
  long n = block.getLZ(in.data + in.pos, in.left());
  if (n < 0) return refuse("a compressed block is damaged or ends early");
  in.pos += (size_t)n;
  return true;
}

bool QORReader::blockOk() { return !block.failed || refuse(shortBlock); }

bool QORReader::count(int64_t n, int64_t cap, uint64_t elemSize, const char* what) {
  if (!ok()) return false;
  if (n < 0 || n > cap || (elemSize && (uint64_t)n > in.left() / elemSize)) return refuse(what);
  return true;
}

bool QORReader::blockCount(int64_t n, int64_t cap, uint64_t elemSize, const char* what) {
  if (!blockOk()) return false;
  const uint64_t left = block.size - block.position;
  if (n < 0 || n > cap || (elemSize && (uint64_t)n > left / elemSize)) return refuse(what);
  return true;
}

bool QOR::Load(const char* path, const char* data, int dataLength, uint32_t loadFlags) {
  JoinWorkers();
  LoadError[0] = 0;
  qor::str_copy(FileName, sizeof FileName, path ? path : "");
  LastLoadFlags = loadFlags;
  LoadFlags = (int32_t)loadFlags;
  BaseLoadFlags = loadFlags;
  prepare_scene(*this, loadFlags);

  std::vector<uint8_t> file;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  const bool fromImage = MyFILEBuffer != nullptr;
  if (!take_source(path, data, dataLength, file, bytes, size, LoadError, sizeof LoadError)) return false;

  QORReader r(*this, bytes, size);
  r.flags = loadFlags;
  r.worldBase = MergeLoad ? nbWorldObjects : 0;
  r.addedBase = MergeLoad ? nbAddedObjects : 0;
  r.textureBase = MergeLoad ? texture_base(*this) : 0;
  bool lightingPresent = false;
  // Another kind of file is refused for its first bytes, wherever it ends.
  bool good = size == 0 || memcmp(bytes, "QOR", size < 4 ? size : 4) == 0 || r.refuse("not a scene package");
  good = good && (r.in.read(&Header, sizeof Header) || r.refuse("the package is shorter than its header"));
  if (good) {
    apply_header(r);
    if (!MergeLoad) {
      reset_for_load(*this, loadFlags);
      r.worldBase = r.addedBase = 0;
    }
    good = read_optional_blocks(r) && read_body(r, lightingPresent);
  }
  WaitLZ();
  // A record job's refusal earlier in the package than the loading thread's
  // is the one a load on one thread would have met first.
  if (LZFailures && (good || LZErrorAt < r.refusedAt)) good = r.refuseJobs();
  if (fromImage) MyFILEBuffer = nullptr;
  if (!good) {
    Clean();
    return false;
  }
  if (r.earlyEnd) return true;
  report(*this, "post...", 0.65f);
  return PostLoad(loadFlags, lightingPresent);
}
