#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace qor {

namespace {

std::mutex& log_lock() {
  static std::mutex m;
  return m;
}

LogSink current_sink = log_to_stderr;

}  // namespace

void log_to_stderr(const char* subsystem, LogLevel, const char* text) {
  std::fprintf(stderr, "%s: %s\n", subsystem ? subsystem : "engine", text ? text : "");
}

void log_text(const char* subsystem, LogLevel level, const char* text) {
  std::lock_guard<std::mutex> hold(log_lock());
  current_sink(subsystem ? subsystem : "engine", level, text ? text : "");
}

void log(const char* subsystem, LogLevel level, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    log_text(subsystem, level, "(a log line could not be formatted)");
    return;
  }
  if (size_t(n) < sizeof line) {
    va_end(again);
    log_text(subsystem, level, line);
    return;
  }
  std::string whole(size_t(n) + 1, '\0');
  std::vsnprintf(whole.data(), whole.size(), format, again);
  va_end(again);
  whole.resize(size_t(n));
  log_text(subsystem, level, whole.c_str());
}

LogSink set_log_sink(LogSink sink) {
  std::lock_guard<std::mutex> hold(log_lock());
  LogSink previous = current_sink;
  current_sink = sink ? sink : log_to_stderr;
  return previous;
}

}  // namespace qor
