#!/usr/bin/env python3
"""Writes the sound fixtures of the sound tests into a folder, and beside
each decoded one the mono samples that the engine must read from it:

  tone_mono8_22050.wav    8-bit mono, 22,050 Hz        (sox)
  tone_mono16_11025.wav   16-bit mono, 11,025 Hz       (sox)
  tone_stereo16_44100.wav 16-bit stereo, 44,100 Hz     (sox)
  tone_mono_22050.ogg     Vorbis mono, 22,050 Hz       (sox + oggenc)
  tone_stereo_44100.ogg   Vorbis stereo, 44,100 Hz     (sox + oggenc)

NAME.mono is the expected mono 16-bit samples (little-endian): for WAV the
frames read by python's wave module, 8-bit bytes b becoming (b - 127) * 128,
the channels averaged, truncating toward zero; for Ogg oggdec's 16-bit
output, a stereo frame mixed down as left / 2 + right / 2, each halved
toward zero first. NAME.rate holds the rate. NAME.stereo (Ogg) is oggdec's
interleaved stereo output, mono doubled."""
import os
import subprocess
import sys
import wave

import numpy as np

out = sys.argv[1]


def sox(*args):
    subprocess.run(["sox", "-n", *args], check=True, capture_output=True)


def mean_channels(frames, channels):
    x = frames.reshape(-1, channels).astype(np.int64).sum(axis=1)
    return np.trunc(x / channels).astype(np.int16)


def write(name, mono, rate):
    mono.astype("<i2").tofile(os.path.join(out, name + ".mono"))
    with open(os.path.join(out, name + ".rate"), "w") as f:
        f.write(str(rate))


def wav(name, bits, channels, rate):
    path = os.path.join(out, name + ".wav")
    # Left and right differ, so averaging shows.
    sox("-b", str(bits), "-c", str(channels), "-r", str(rate), path,
        "synth", "0.25", "sine", "440", "sine", "660", "gain", "-3")
    with wave.open(path) as w:
        raw = w.readframes(w.getnframes())
        if bits == 8:
            data = (np.frombuffer(raw, np.uint8).astype(np.int32) - 127) * 128
        else:
            data = np.frombuffer(raw, "<i2")
        write(name, mean_channels(np.asarray(data), channels), w.getframerate())


def ogg(name, channels, rate):
    src = os.path.join(out, name + ".src.wav")
    path = os.path.join(out, name + ".ogg")
    sox("-b", "16", "-c", str(channels), "-r", str(rate), src,
        "synth", "1.0", "sine", "300", "sine", "520", "gain", "-6")
    subprocess.run(["oggenc", "-Q", "-q", "4", "-o", path, src], check=True)
    raw = os.path.join(out, name + ".raw")
    subprocess.run(["oggdec", "-Q", "-R", "-o", raw, path], check=True)
    data = np.fromfile(raw, "<i2")
    if channels == 2:
        halves = np.fix(data.reshape(-1, 2).astype(np.int64) / 2).astype(np.int64)
        mono = (halves[:, 0] + halves[:, 1]).astype(np.int16)
        # The fixture must hold frames where the two rules differ.
        assert (mono != mean_channels(data, 2)).any()
    else:
        mono = mean_channels(data, channels)
    write(name, mono, rate)
    stereo = data.reshape(-1, channels)
    stereo = np.repeat(stereo, 2, axis=1) if channels == 1 else stereo
    stereo.astype("<i2").tofile(os.path.join(out, name + ".stereo"))


wav("tone_mono8_22050", 8, 1, 22050)
wav("tone_mono16_11025", 16, 1, 11025)
wav("tone_stereo16_44100", 16, 2, 44100)
ogg("tone_mono_22050", 1, 22050)
ogg("tone_stereo_44100", 2, 44100)
