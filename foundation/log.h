#pragma once
// The engine's one log. Libraries write a line with the name of their
// subsystem ("scene", "physics", "script" ...) and a level; the program
// chooses where lines go by setting the sink (the player prefixes its own
// name, tests capture the lines). With no sink set, lines go to standard
// error as "subsystem: text".
//
// Lines from several threads never interleave: the sink is called under
// one lock, so a sink needs no locking of its own, and it must not write
// to the log itself. A text may hold several lines (a compiler's
// diagnostics under their heading); it reaches the sink as one piece.
#include <cstdint>

namespace qor {

enum class LogLevel : uint8_t { Info, Warning, Error };

using LogSink = void (*)(const char* subsystem, LogLevel level, const char* text);

// Formats and writes one entry. A text longer than the line buffer is
// written whole.
void log(const char* subsystem, LogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Writes a text as it is, with no formatting.
void log_text(const char* subsystem, LogLevel level, const char* text);

// Sets the sink and gives back the one it replaces; null restores the
// standard-error sink.
LogSink set_log_sink(LogSink sink);
// The sink in use when none is set: "subsystem: text" on standard error.
void log_to_stderr(const char* subsystem, LogLevel level, const char* text);

// Sets a sink for a scope and puts the previous one back at its end.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink sink) : previous_(set_log_sink(sink)) {}
  ~ScopedLogSink() { set_log_sink(previous_); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink previous_;
};

}  // namespace qor
