// qorscript: compiles a script file as the scene loader does, runs OPEN,
// LOOP for a number of frames and CLOSE through the bytecode (or, with
// --native, native code where it is built; with --trees, nothing compiled),
// and prints the diagnostics,
// chosen globals and the run-time fault record. A script with diagnostics
// runs nothing, as in the player.
//
//   qorscript [--frames N] [--globals a,b,c] [--budget N] [--time-limit S] [--root DIR] [--native|--trees]
//             [--net-address A] [--net-broadcast A] [--net-silence MS] file
//   qorscript --builtins [PATTERN]
//
// --builtins prints every built-in's prototype, one a line, marked
// "available" when the player binds it or "not yet" while it answers its
// failure value, then the count of each; PATTERN keeps the names that
// contain it (or match it, with * ? [ ]). The player's list is the file
// player_builtins.txt the build writes beside qorscript.
//
// --time-limit S ends a call of OPEN, LOOP or CLOSE that runs longer than
// S seconds, with a run-time fault naming it; the script then stops.
//
// --budget N ends a call of OPEN, LOOP or CLOSE after N statements with a
// run-time fault naming it; the script then stops. --root DIR is the scene
// folder the file built-ins are confined to, as the player sets it for a
// loaded scene; without it they refuse every name. --net-address A pins the
// local address of the network built-ins (their sockets bind to it and it
// is the IP text they announce), --net-broadcast A is where announcements
// go, --net-silence MS is how long a link of theirs may bring no byte before
// it counts as lost.
//
// Exit status: 0 when the script compiled without diagnostics and ran
// without a fault; 1 when the file cannot be read, the script does not
// compile or it faults; 2 for a bad command line (named before the usage).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fnmatch.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/build_info.h"
#include "foundation/bytereader.h"
#include "foundation/textbuf.h"
#include "foundation/whole_number.h"
#include "net/builtins/net_builtins.h"
#include "script/compiler/language_functions.h"
#include "script/runtime/script_session.h"
#include "script/runtime/registry.h"
#include "script/runtime/script_host.h"
#ifdef QOR_HAVE_NATIVE
#include "script/native/region.h"
#endif

namespace {

constexpr size_t SCRIPT_FILE_MAX = 16u << 20;

const char* const USAGE =
    "usage: qorscript [--frames N] [--globals a,b,c] [--budget N] [--time-limit S] [--root DIR] [--native|--trees]\n"
    "                 [--net-address A] [--net-broadcast A] [--net-silence MS] file\n"
    "       qorscript --builtins [PATTERN]\n"
    "       qorscript --help | --version\n";

// The ranges of the whole-number options, as --help states them.
constexpr uint64_t FRAMES_MAX = 1000000000;
constexpr uint64_t BUDGET_MAX = 1000000000000000;
constexpr uint64_t SILENCE_MIN = 200, SILENCE_MAX = 600000;
constexpr double TIME_LIMIT_MAX = 86400;

// The options that take a value: one given last, without it, is named.
bool takes_value(const char* option) {
  static const char* const with_value[] = {"--frames", "--globals",     "--budget",        "--time-limit",
                                           "--root",   "--net-address", "--net-broadcast", "--net-silence"};
  for (const char* o : with_value)
    if (!strcmp(option, o)) return true;
  return false;
}

// The usage on stderr, after the reason when there is one.
int usage(const std::string& why = "") {
  if (!why.empty()) fprintf(stderr, "qorscript: %s\n", why.c_str());
  fputs(USAGE, stderr);
  return 2;
}

// The value of a whole-number option in [lo, hi]; false after the reason
// (the option's name and range).
bool option_number(const char* option, const char* text, uint64_t lo, uint64_t hi, uint64_t& out) {
  if (qor::whole_number(text, lo, hi, out)) return true;
  usage(std::string(option) + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return false;
}

// --help: the usage with every option explained, on stdout.
int help() {
  fputs(USAGE, stdout);
  fputs("\n"
        "Compiles a scene script as the player does, runs OPEN, then LOOP once per\n"
        "frame, then CLOSE, and prints the compile diagnostics, the chosen globals\n"
        "after OPEN and after the frames, and the first run-time fault with the\n"
        "function it happened in. The globals are printed, and CLOSE runs as in the\n"
        "player, once the parallel functions started so far have ended. As in the\n"
        "player, a script with any diagnostic runs nothing: its diagnostics are\n"
        "printed and none of its functions runs.\n"
        "\n"
        "  --frames N        run LOOP N times (0 to 1000000000, default 1; 0 runs only OPEN\n"
        "                    and CLOSE)\n"
        "  --globals a,b,c   print these globals, by name, after OPEN and after the frames\n"
        "  --budget N        end a call of OPEN, LOOP or CLOSE after N statements, with a fault\n"
        "                    (0 to 1000000000000000)\n"
        "  --time-limit S    end a call of OPEN, LOOP or CLOSE after S seconds, with a fault\n"
        "                    (S above 0 and at most 86400, fractions allowed)\n"
        "  --root DIR        the scene folder: the file built-ins read and write below it only\n"
        "                    (without it they refuse every name)\n"
        "  --native          compile to x86-64 machine code (the bytecode where it is not built)\n"
        "  --trees           compile nothing: every statement runs on its operation trees\n"
        "  --net-address A   the local IPv4 address of the network built-ins (default: chosen\n"
        "                    from the interfaces, sockets bound to any address)\n"
        "  --net-broadcast A where LAN announcements are sent (default 255.255.255.255)\n"
        "  --net-silence MS  a network link that brings no byte for MS milliseconds is lost\n"
        "                    (default 5000; 200 to 600000)\n"
        "  --builtins [PATTERN]  list the built-ins, marked available or not yet in the\n"
        "                    player, with the count of each; PATTERN keeps the names\n"
        "                    that contain it (or match it, with * ? [ ])\n"
        "  --help            print this text\n"
        "  --version         print the version and the commit qorscript was built from\n"
        "\n"
        "#include \"NAME\" reads NAME beside the script (in a file that is itself\n"
        "included, beside that file), then below --root; NAME is relative, without\n"
        "\"..\". Its lines may end in LF, CR LF or CR.\n"
        "Exit status: 0 when the script compiled without diagnostics and ran without\n"
        "a fault; 1 when the file cannot be read (with the system's reason), the\n"
        "script does not compile or it faults; 2 for a bad command line.\n",
        stdout);
  return 0;
}

std::vector<std::string> split_names(const char* list) {
  std::vector<std::string> names;
  std::string cur;
  for (const char* c = list; ; c++) {
    if (*c == ',' || !*c) {
      if (!cur.empty()) names.push_back(cur);
      cur.clear();
      if (!*c) break;
    } else {
      cur += *c;
    }
  }
  return names;
}

void print(const std::string& s) { fputs(s.c_str(), stdout); }

// A dotted IPv4 address into a settings field; false for anything else.
bool pin_address(char (&field)[64], const char* text) {
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  qor::str_copy(field, text);
  return true;
}

// The names in the list the build writes beside this executable; false
// when it cannot be read.
bool player_builtins(std::set<std::string>& names) {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  std::string path(exe);
  path = path.substr(0, path.rfind('/') + 1) + "player_builtins.txt";
  std::vector<uint8_t> bytes;
  if (!qor::read_whole_file(path.c_str(), bytes, SCRIPT_FILE_MAX)) return false;
  std::string line;
  for (uint8_t b : bytes) {
    if (b == '\n') {
      if (!line.empty()) names.insert(line);
      line.clear();
    } else {
      line += static_cast<char>(b);
    }
  }
  return true;
}

bool name_matches(const char* name, const char* pattern) {
  if (!pattern) return true;
  if (strpbrk(pattern, "*?[")) return fnmatch(pattern, name, 0) == 0;
  return strstr(name, pattern) != nullptr;
}

// --builtins: each reachable row (the first of its name), then the counts.
int list_builtins(const char* pattern) {
  std::set<std::string> player;
  const bool have_list = player_builtins(player);
  if (!have_list)
    fputs("qorscript: player_builtins.txt is missing beside qorscript: only the built-ins qorscript itself "
          "binds show as available\n",
          stderr);
  std::set<std::string> seen;
  int available = 0, later = 0;
  // The functions the compiler knows by name work in every back end.
  for (int i = 0; i < SCRIPT_LANGUAGE_FUNCTION_COUNT; i++) {
    const LanguageFunction& f = SCRIPT_LANGUAGE_FUNCTIONS[i];
    seen.insert(f.name);
    if (!name_matches(f.name, pattern)) continue;
    available++;
    printf("%-9s  %s\n", "available", f.prototype);
  }
  char name[128];
  for (int row = qor::registry::section2_start(); row < TRANSLATE_ROWS && Translate[row].kind != TR_END; row++) {
    if (!qor::registry::builtin_name(Translate[row].name, name, sizeof name) || !seen.insert(name).second) continue;
    if (!name_matches(name, pattern)) continue;
    const bool yes = have_list ? player.count(name) > 0 : !qor::registry::builtin_staged(row);
    (yes ? available : later)++;
    printf("%-9s  %s\n", yes ? "available" : "not yet", Translate[row].name);
  }
  printf("%d available, %d not yet\n", available, later);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 1;
  int64_t budget = -1;
  std::string root;
  std::vector<std::string> names;
  const char* path = nullptr;
  int backend = SCRIPT_BACKEND_BYTECODE;
  double time_limit = 0;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) return help();
    if (!strcmp(argv[i], "--version")) {
      fputs(VersionLine("qorscript").c_str(), stdout);
      return 0;
    }
    if (!strcmp(argv[i], "--builtins")) {
      if (i + 2 < argc) return usage(std::string("--builtins takes one PATTERN at most: ") + argv[i + 2]);
      NetBuiltinsInstall();
      const int status = list_builtins(i + 1 < argc ? argv[i + 1] : nullptr);
      NetBuiltinsShutdown();
      return status;
    }
    if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
      uint64_t n = 0;
      if (!option_number("--frames", argv[++i], 0, FRAMES_MAX, n)) return 2;
      frames = long(n);
    } else if (!strcmp(argv[i], "--budget") && i + 1 < argc) {
      uint64_t n = 0;
      if (!option_number("--budget", argv[++i], 0, BUDGET_MAX, n)) return 2;
      budget = int64_t(n);
    } else if (!strcmp(argv[i], "--time-limit") && i + 1 < argc) {
      char* end = nullptr;
      time_limit = strtod(argv[++i], &end);
      if (!end || end == argv[i] || *end || !(time_limit > 0 && time_limit <= TIME_LIMIT_MAX))
        return usage("--time-limit needs a number of seconds above 0 and at most 86400");
    } else if (!strcmp(argv[i], "--root") && i + 1 < argc) {
      // Made absolute, as the player's scene folder is; it must exist.
      char* real = realpath(argv[++i], nullptr);
      struct stat st;
      const bool folder = real && stat(real, &st) == 0 && S_ISDIR(st.st_mode);
      if (folder) root = real;
      free(real);
      if (!folder) {
        fprintf(stderr, "qorscript: %s is no folder\n", argv[i]);
        return 2;
      }
    } else if (!strcmp(argv[i], "--native")) {
      backend = SCRIPT_BACKEND_NATIVE;
    } else if (!strcmp(argv[i], "--trees")) {
      backend = SCRIPT_BACKEND_TREES;
    } else if (!strcmp(argv[i], "--net-address") && i + 1 < argc) {
      if (!pin_address(net_script_settings().tcp.local_address, argv[++i]))
        return usage(std::string("--net-address needs a dotted IPv4 address: ") + argv[i]);
    } else if (!strcmp(argv[i], "--net-broadcast") && i + 1 < argc) {
      if (!pin_address(net_script_settings().udp.broadcast_address, argv[++i]))
        return usage(std::string("--net-broadcast needs a dotted IPv4 address: ") + argv[i]);
    } else if (!strcmp(argv[i], "--net-silence") && i + 1 < argc) {
      // Well above the keep-alive period, so that a link with nothing to
      // send is not taken for a lost one.
      uint64_t ms = 0;
      if (!option_number("--net-silence", argv[++i], SILENCE_MIN, SILENCE_MAX, ms)) return 2;
      net_script_settings().tcp.silence_ms = static_cast<int>(ms);
    } else if (!strcmp(argv[i], "--globals") && i + 1 < argc) {
      names = split_names(argv[++i]);
    } else if (takes_value(argv[i])) {
      return usage(std::string(argv[i]) + " needs a value");
    } else if (argv[i][0] == '-') {
      return usage(std::string("unknown option ") + argv[i]);
    } else if (path) {
      return usage(std::string("one script at most: ") + argv[i]);
    } else {
      path = argv[i];
    }
  }
  if (!path) return usage("no script given");
  std::vector<uint8_t> bytes;
  std::string why;
  if (!qor::read_whole_file(path, bytes, SCRIPT_FILE_MAX, &why)) {
    fprintf(stderr, "qorscript: cannot read %s: %s\n", path, why.c_str());
    return 1;
  }
  ScriptHostOptions options;
  options.frames = frames;
  options.globals = names;
  options.budget = budget;
  options.root = root;
  options.backend = backend;
  options.time_limit = time_limit;
#ifdef QOR_HAVE_NATIVE
  if (backend == SCRIPT_BACKEND_NATIVE) ScriptNativeInstall();
#endif
  options.include_folder = ScriptHostFolderOf(path);
  std::string text(bytes.begin(), bytes.end());
  NetBuiltinsInstall();
  ScriptHostResult r = ScriptHostRun(text, options);
  NetBuiltinsShutdown();
  print(r.output);
  fflush(stdout);
  return r.status;
}
