// Ogg Vorbis images through the whole-sound decoder and the stream's
// blocks: damaged pages end or refuse the stream, never read past it.
#include <cstdint>
#include <cstdlib>

#include "sound/ogg_stream.h"
#include "sound/sound_files.h"

// libvorbisfile 1.3.7 keeps 8 bytes a serial number when it opens a chain
// whose later link is cut inside its headers: ov_open_callbacks fails,
// having cleared the file itself, and an ov_clear after it frees nothing
// more, so no call of ours can free them. The codebooks libvorbis unpacked
// from those headers hang off that block and leak with it; their stacks,
// unwound fast through the library's frames, show libvorbis alone. The
// tests suppress the library's leaks the same way (tools/lsan.supp); a leak
// in our own code still stops the harness.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile\nleak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MonoPcm pcm;
  if (DecodeOggMono(data, size, &pcm) && pcm.rate <= 0) abort();
  OggStreamDecoder stream;
  if (stream.Open(data, size, true)) {
    static int16_t block[OGG_BLOCK_FRAMES * 2];
    // A looping stream: a few blocks, a pass that gives nothing must end.
    for (int i = 0; i < 8 && stream.MixNext(block, OGG_BLOCK_FRAMES, 1.5f); i++) {
    }
  }
  return 0;
}
