#!/usr/bin/env python3
"""Writes the script registry: the engine globals that scripts see by name and
the table of built-in prototypes.

    python3 tools/gen_registry.py DOC_FOLDER [--out script/runtime] [--report]

DOC_FOLDER holds Markdown texts (*.md); the script reads from them:
  - the list of built-in names in registry order ("1-100: a, b, ..." lines),
  - the alias table (a native function followed by the names it serves),
  - the table of named constants and variables (name | type | global | value),
  - every quoted prototype ("int name(params)" or "float name(params)").
It writes script_globals.h, script_globals.cpp and registry_table.cpp, and
registry_notes.inc: for each built-in the subject it belongs to (the title of
the text that lists it in a table) and one line of what it does (the first
sentence of that row's effect), which tools/docs_gen puts into docs/builtins.md.
"""

import argparse
import collections
import glob
import os
import re
import sys

# Built-ins of the runtime that are implemented: script name -> native symbol.
# Every other row is bound to a staged callback until its subsystem lands.
LIVE = {
    # random numbers
    "rand": "script_rand",
    "randsign": "script_randsign",
    "floatrand": "script_floatrand",
    "floatrandvalue": "script_floatrand2",
    "floatrandvaluesign": "script_floatrand3",
    "randomOffset": "script_ofs_rand",
    "randomRAZ": "script_raz_rand",
    "getRealRandom": "script_getrandom",
    "randomTextureUpdate": "script_texture_rand",
    "randomReset": "script_reset_rand",
    "randomShake": "script_shake_rand",
    "randomTexture1": "script_get_prime_rand_texture1",
    "randomTexture2": "script_get_prime_rand_texture2",
    # platform queries, benchmark, maths and switches
    "isMacOSX": "script_get_macosx",
    "isWindows": "script_get_win32",
    "isLinux": "script_get_linux",
    "isiOSorAndroid": "script_get_os",
    "isWebASM": "script_is_web",
    "isGLES30": "script_get_gles",
    "isRecentPlatform": "script_get_recentmodible",
    "setGLES30HighPrecision": "script_set_highp",
    "isTarnwickEditor": "script_is_editor",
    "getGFLOPS": "script_get_gflops",
    "acos": "script_acos",
    "asin": "script_asin",
    "atan": "script_atan",
    "atan2": "script_atan2",
    "mod": "script_modi",
    "frc": "script_fmodun",
    "setDT": "script_setanimdt",
    "getDT": "script_getanimdt",
    "restartEnable": "script_toggle_restart",
    "setClipBoard": "script_setclip",
    "setStringClipBoard": "script_setstringclip",
    "addStringClipBoard": "script_addstringclip",
    "addStringClipBoardln": "script_addstringclipln",
    "toggleClipBoardln": "script_toggleclip",
    # input, stop and structure copies
    "stopAnim": "script_stop_anim",
    "StopAnim": "script_stop_anim",
    "mouseCenter": "script_mouse_center",
    "xMouse": "script_x_mouse",
    "yMouse": "script_y_mouse",
    "hasGamePad": "script_has_gamepad",
    "xVirtual": "script_x_virtual",
    "yVirtual": "script_y_virtual",
    "xRender": "script_x_render",
    "yRender": "script_y_render",
    "fixMouse": "script_fix_mouse",
    "testMouse": "script_test_mouse",
    "moveStruct": "script_move_struct",
    "moveStructCharPtr": "script_move_struct_ptr",
    # program reset and deletion
    "ResetProgram": "script_reinit",
    "cleanAllFuncs": "script_cleanup_funcs",
    "cleanMainFuncs": "script_cleanup_mainfuncs",
    "cleanVariable": "script_cleanup_var",
    "deleteFunc": "script_delete_func",
    # text basics and number formatting
    "stradd": "script_str_add_char",
    "strset": "script_strset",
    "sprintfs": "script_sprintfs",
    "strCopyOffset": "script_str_copy_offset",
    "strcompare": "script_strcompare",
    "strcompareofs": "script_strcompareofs",
    "strarraycompare": "script_strarraycompare",
    "strChar": "script_strchar",
    "charString": "script_strchar",
    "strCharString": "script_str_char_string",
    "downChar": "script_down_char",
    "upChar": "script_up_char",
    "setStrInt": "script_set_str_int",
    "setStrEngInt": "script_set_str_eng_int",
    "setStrFloat": "script_set_str_float",
    "setStrEngFloat": "script_set_str_eng_float",
    "addStrInt": "script_add_str_int",
    "addStrEngInt": "script_add_str_eng_int",
    "sprintfd": "script_sprintfd",
    "sprintff": "script_sprintff",
    "scanInt": "script_scan_int",
    "scanFloat": "script_scan_float",
    "strretrieveint": "script_scan_int",
    "strretrievefloat": "script_scan_float",
    "retrieveint": "script_retrieve_int",
    "retrievefloat": "script_retrieve_float",
    "strscan": "script_strscan",
    # arrays of texts in slots
    "strGetNum": "script_str_get_num",
    "getNum": "script_get_num",
    "strCmpString": "script_str_cmp_string",
    "cmpString": "script_cmp_string",
    "strGetString": "script_str_get_string",
    "getString": "script_get_string",
    "get2Strings": "script_get_2_strings",
    "get3Strings": "script_get_3_strings",
    "get4Strings": "script_get_4_strings",
    "strSetString": "script_str_set_string",
    "setString": "script_set_string",
    "strLastString": "script_str_last_string",
    "lastString": "script_last_string",
    "strSetFormattedString": "script_str_set_formatted_string",
    "strSetFormattedStringChar": "script_str_set_formatted_string_char",
    # text parsing and expression evaluation
    "leftspacechar": "script_leftspacechar",
    "rightspacechar": "script_rightspacechar",
    "strCleanString": "script_str_clean_string",
    "cleanString": "script_clean_string",
    "parentheses": "script_parentheses",
    "strparentheses": "script_strparentheses",
    "brackets": "script_brackets",
    "strbrackets": "script_strbrackets",
    "bracketsoffset": "script_bracketsoffset",
    "strbracketsoffset": "script_strbracketsoffset",
    "guillemets": "script_guillemets",
    "strguillemets": "script_strguillemets",
    "strparenthesesbool": "script_strparenthesesbool",
    "strmatchingntervals": "script_strmatchingntervals",
    "dissociate": "script_dissociate",
    "strdissociate": "script_strdissociate",
    "dissociatenoprth": "script_dissociatenoprth",
    "dissociatenostring": "script_dissociatenostring",
    "dissociatecomma": "script_dissociatecomma",
    "strdissociatecomma": "script_strdissociatecomma",
    "evalIntString": "script_eval_int_string",
    "evalBoolString": "script_eval_bool_string",
    "evalBoolStringBasic": "script_eval_bool_string_basic",
    "evalFloatString": "script_eval_float_string",
    # dictionary trees
    "initDico": "script_init_dico",
    "initArrayDico": "script_init_array_dico",
    "setMotDico": "script_set_mot_dico",
    "getMotDico": "script_get_mot_dico",
    "getMotDicoOfs": "script_get_mot_dico_ofs",
    "getStringDico": "script_get_string_dico",
    "getTruncMotDicoOfs": "script_get_trunc_mot_dico_ofs",
    # numeric search, sort and shuffle; player switches
    "inIntArray": "script_in_int_array",
    "inFloatArray": "script_in_float_array",
    "inFloatApproxArray": "script_in_float_approx_array",
    "arrayShake": "script_array_shake",
    "arrayMaxSort": "script_array_max_sort",
    "arrayMinSort": "script_array_min_sort",
    "setParam": "script_set_param",
    # memory blocks of named variables
    "memoryAdd": "script_memadd",
    "memorySub": "script_memsub",
    "memoryMul": "script_memmul",
    "memoryCopy": "script_memcopy",
    "memoryCopyOffset": "script_memcopyofs",
    "memoryZero": "script_memzero",
    "memorySet": "script_memset",
    "memmove": "script_memmove",
    "nextcodeline": "script_nextline",
    # variable handles and typed copies
    "getPtr": "script_get_ptr",
    "getFunctionPtr": "script_get_fn_ptr",
    "getFunctionIndex": "script_get_fn_number",
    "setMemi": "script_set_memory_vi",
    "setMemf": "script_set_memory_vf",
    "setgMemi": "script_set_memory_vgi",
    "setgMemf": "script_set_memory_vgf",
    "copyMemi": "script_copy_memory_vi",
    "copyMemf": "script_copy_memory_vf",
    "copygMemi": "script_copy_memory_vgi",
    "copygMemf": "script_copy_memory_vgf",
    "setMemoryi": "script_set_memory_i",
    "setMemoryf": "script_set_memory_f",
    "copyMemory": "script_copy_memory",
    "setDepthEnv": "script_set_depth_env",
    # script linked lists
    "allocateLinkedListArray": "script_alloc_linked_list_array",
    "freeLinkedListArray": "script_free_linked_list_array",
    "clearLinkedListArray": "script_clear_linked_list_array",
    "addLinkedListArray": "script_add_linked_list_array",
    "getLinkedListArray": "script_get_linked_list_array",
    "getposLinkedListArray": "script_getpos_linked_list_array",
    "delLinkedListArray": "script_del_linked_list_array",
    "delindexLinkedListArray": "script_delndx_linked_list_array",
    "lengthLinkedListArray": "script_len_linked_list_array",
    "dumpLinkedListArray": "script_dump_linked_list_array",
    "dumpLinkedListArrayPtr": "script_dump_linked_list_array_p",
    "dumpOffsetLinkedListArray": "script_dump_linked_list_array2",
    "dumpOffsetLinkedListArrayPtr": "script_dump_linked_list_array2_p",
    # saved script state
    "fileWriteMachineState": "script_file_write_machine_state",
    "fileReadMachineState": "script_file_read_machine_state",
    "fileWriteMachineStateExcept": "script_file_write_machine_state_ex",
    "fileReadMachineStateExcept": "script_file_read_machine_state_ex",
    "fileWriteMachineStateZlib": "script_file_write_machine_state_zlib",
    "fileReadMachineStateZlib": "script_file_read_machine_state_zlib",
    "fileWriteMachineStateZlibWithout": "script_file_write_machine_state_zlib_except",
    "fileReadMachineStateZlibWithout": "script_file_read_machine_state_zlib_except",
    "memWriteMachineStateZlib": "script_mem_write_machine_state_zlib",
    "memReadMachineStateZlib": "script_mem_read_machine_state_zlib",
    "memWriteMachineStateZlibWWithout": "script_mem_write_machine_state_zlib_except",
    "memReadMachineStateZlibWithout": "script_mem_read_machine_state_zlib_except",
    "memoryMachineState": "script_memory_machine_state",
    "logMachineState": "script_log_machine_state",
    "logScript": "script_log_script",
    # linked-list files
    "fileWriteLinkedLists": "script_file_write_linked_lists",
    "fileReadLinkedLists": "script_file_read_linked_lists",
    # paths and folders
    "setCurrentPath": "script_set_current_path",
    "getdir": "script_getdir",
    "chdir": "script_chdir",
    "mkdir": "script_mkdir",
    "getTarnwickDir": "script_get_data_dir",
    "temporaryFilename": "script_temporary_filename",
    "filenameExtension": "script_filename_extension",
    "filenameRelative": "script_filename_relative",
    "getDirectoryFromPath": "script_get_directory_from_path",
    "getFileFromPath": "script_get_file_from_path",
    "copyFile": "script_copy_file",
    "importFile": "script_import_file",
    "listdirString": "script_listdir_string",
    "isAFile": "script_is_a_file",
    "freeObsoleteDataTexture": "script_free_obsolete_data_texture",
    # file handles and file built-ins
    "fileOpen": "script_file_open",
    "fileOpenPath": "script_file_open_path",
    "fileOpenTemporary": "script_file_open_temporary",
    "fileExists": "script_file_exists",
    "temporaryFileExists": "script_temporary_file_exists",
    "fullPathFileExist": "script_full_path_file_exist",
    "fileTemporary": "script_file_temporary",
    "insideAddFile": "script_inside_add_file",
    "fileReadText": "script_file_read_text",
    "fileClose": "script_file_close",
    "fileRead": "script_file_read",
    "fileWrite": "script_file_write",
    "fileGetS": "script_file_gets",
    "filePutS": "script_file_puts",
    "fileScan": "script_file_scan",
    "blockRead": "script_block_read",
    "blockWrite": "script_block_write",
    "fileSeek": "script_file_seek",
    "fileSize": "script_file_size",
    # text console
    "initConsole": "script_init_console",
    "cls": "script_clear_console",
    "color": "script_color_console",
    "bgcolor": "script_bgcolor_console",
    "bgalpha": "script_alpha_console",
    "locate": "script_locate_console",
    "locationx": "script_location_x_console",
    "locationy": "script_location_y_console",
    "coordx": "script_coord_x_console",
    "coordy": "script_coord_y_console",
    "print": "script_print_console",
    "printchar": "script_print_console_char",
    "scroll": "script_scroll_console",
    "scrollup": "script_scroll_console",
    "scrolldown": "script_scroll_console2",
    "scrollleft": "script_scroll_consolex",
    "scrollright": "script_scroll_consolex2",
    "fullscrollup": "script_fullscrollup_console",
    "fullscrolldown": "script_fullscrolldown_console",
    "console": "script_edit",
    "border": "script_win_console",
    "gettext": "script_gettext_console",
    "gettextspace": "script_gettextspace_console",
    "leftspace": "script_getspaceleft_console",
    "rightspace": "script_getspaceright_console",
    "charfeed": "script_charfeed_console",
    "linefeed": "script_linefeed_console",
    "getcolor": "script_getcolor_console",
    # script threads
    "createThread": "script_create_thread",
    "createThreadMS": "script_create_thread_ms",
    "stopThread": "script_stop_thread",
    "threadJoin": "script_thread_join",
    "nbThreads": "script_nb_thread",
    # run-time compilation
    "compileCode": "script_compile_code",
    "executeFunc": "script_execute_func",
    "executeFuncFloat": "script_execute_func_float",
    "executeCode": "script_execute_code",
    "executeCodeFloat": "script_execute_code_float",
    "getCodeError": "script_code_error",
    # repetition driver, alpha-beta search, logging, variable numbers
    "fn_void": "script_fn_void_rec",
    "registerRecursive": "script_register_rec_function",
    "callRecursiveFunction": "script_rec_call",
    "registerAlphaBeta": "script_register_alphabeta_functions",
    "callAlphaBeta": "script_alphabeta_call",
    "debug": "script_logstrX",
    "LOG": "script_logstr",
    "LOGi": "script_logstri",
    "LOGf": "script_logstrf",
    "logs": "script_fn_log",
    "logi": "script_fn_logi",
    "logi8": "script_fn_logi8",
    "getVariableIndex": "script_get_var_ptr",
    "getVariableGlobaleIndex": "script_get_varg_ptr",
}

# Rows whose native function also takes the calling program.
PROGRAM_ROWS = """netname netnb netIP netok netmask netserver netconnect
netprotocol netclose netcheck netipstr netrecv netrecvStr netsendStr netsend
netsendto netsendtoStr netsendlarge netgetlargesize netgetlargedata netwait
netsynchro netbroadcast netbroadcastsetname netbroadcastclient netbroadcastend
netbroadcastclientend netbroadcastget netbroadcastgetlist
netbroadcastgetlistnames join downloadWEBFile bubbleSort gettext gettextspace
linefeed leftspacechar rightspacechar parentheses brackets bracketsoffset
guillemets dissociatecomma dissociate dissociatenoprth dissociatenostring
listdirString newMessageBox memoryCopy memoryCopyOffset memoryAdd memoryMul
memorySub memoryZero memorySet strSetFormattedString strSetFormattedStringChar
strGetString strSetString strGetNum strCmpString strLastString strCharString
strCleanString inIntArray inFloatArray inFloatApproxArray""".split()

# Prototypes that stand for a name wherever the texts quote it differently.
FIXED = [
    "int resetMaterialShaderContext(int n)",
    "int setVertex(int n,vector v)",
    "int interface(int n,int value,int do,char * s)",
    "float distanceToAdded(int add,vector v)",
    "int getAddedMatrix(int n,matrix m)",
    "int getWorldMatrix(int n,matrix m)",
    "int secondarySceneSetMatrix(int n,matrix value)",
    "float getWorldMaxY(int n)",
    "float getAddedMaxY(int n)",
    "int getAddedFieldi(int add,char * prm)",
    # Both names of this quad take the five values that its native reads.
    "int QuadBlendZNoMapNoTex(int x,int y,float z,int w,int h)",
    "int quadBlendZNoMapNoTex(int x,int y,float z,int w,int h)",
    # Quoted once with a comma missing between the last two parameters.
    "int menuBarAppendSubMenu(int menu,int sub,char* txt)",
    # Quoted without the name it reads from its first argument.
    "int netbroadcastsetname(char * name)",
    # The procedural-surface registry quotes its own rand and mod.
    "int rand(int range)",
    # The same text names the surface registry's float mod beside it.
    "int mod(int n,int m)",
    # Quoted without the status that its native stores.
    "int setStatus(int status)",
]

# These sit in the float slot and answer a float whatever word a text gives.
FLOAT_SLOT = ["getAPlane", "getBPlane", "getCPlane", "getDPlane",
              "executeCodeFloat", "executeFuncFloat"]

# Rows of the procedural-surface registry ("| 26 | 5 | "float mod(...)" |"):
# their prototypes belong to that registry and count only for names that no
# other text quotes.
SURFACE_ROW_RE = re.compile(r"^\| \d+ \| 5 \| ")

PROTO_RE = re.compile(r'"((?:int|float) ([A-Za-z_][A-Za-z_0-9]*)\(([^"]*)\))"')
NAMES_RE = re.compile(r"^\d+-\d+: (.*)\.\s*$")
ALIAS_RE = re.compile(r"^\| `(script_[A-Za-z_0-9]+)` \| ([A-Za-z_0-9, ]+) \|\s*$")
VAR_RE = re.compile(
    r"^\| ([A-Z_0-9]+) \| (int|float) \| (.+?) \| (-?[0-9.]+) \|\s*$")
TYPE_WORDS = ["int ", "string ", "char* ", "char * ", "char *", "char*",
              "float ", "vector ", "pixel ", "matrix "]

# Section-1 rows bound to a field of an object of a later subsystem: they
# point at a stand-in until that subsystem rebinds them.
STAND_INS = {"KEY": "standin_anim_key", "SPEED": "standin_anim_speed",
             "NBFRAMES": "standin_anim_nbframes", "GLOW": "standin_scene_glow"}


def fail(msg):
    sys.exit("gen_registry: " + msg)


def read_docs(folder):
    docs = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.md"))):
        with open(path, encoding="utf-8") as f:
            docs[os.path.basename(path)] = f.read().splitlines()
    if not docs:
        fail("no .md files in " + folder)
    return docs


def read_names(docs):
    names, aliases = [], []
    for lines in docs.values():
        block = []
        for line in lines:
            m = NAMES_RE.match(line)
            if m:
                block.extend(n.strip() for n in m.group(1).split(","))
            a = ALIAS_RE.match(line)
            if a:
                aliases.append([n.strip() for n in a.group(2).split(",")])
        if len(block) > len(names):
            names = block
    return names, aliases


def read_variables(docs):
    rows = []
    for lines in docs.values():
        block = [VAR_RE.match(l) for l in lines]
        block = [m.groups() for m in block if m]
        if len(block) > len(rows):
            rows = block
    out = []
    for name, typ, glob_cell, value in rows:
        m = re.fullmatch(r"`([A-Za-z_0-9]+)`", glob_cell.strip())
        if m:
            target = m.group(1)
        elif name in STAND_INS:
            target = STAND_INS[name]
        else:
            fail("no global for " + name + ": " + glob_cell)
        out.append((name, typ, target, value))
    return out


def read_prototypes(docs):
    """name -> {prototype: [document names]}"""
    found = collections.defaultdict(lambda: collections.defaultdict(list))
    surface = collections.defaultdict(lambda: collections.defaultdict(list))
    for doc, lines in docs.items():
        for line in lines:
            table = surface if SURFACE_ROW_RE.match(line) else found
            for m in PROTO_RE.finditer(line):
                table[m.group(2)][m.group(1)].append(doc)
    for name, protos in surface.items():
        if name not in found:
            found[name] = protos
    return found


def params_of(proto):
    return proto[proto.index("(") + 1:proto.rindex(")")]


def check_grammar(proto):
    if len(proto) >= 512:
        fail("prototype too long: " + proto)
    ret = proto.split(" ", 1)[0]
    if ret not in ("int", "float"):
        fail("bad return word: " + proto)
    plist = params_of(proto)
    if plist in ("", "..."):
        return []
    params = plist.split(",")
    for p in params:
        if not any(w in p for w in TYPE_WORDS):
            fail("parameter without a type in " + proto)
    if len(params) > 16:
        fail("more than 16 parameters: " + proto)
    return params


def choose(found, names, aliases, docs):
    fixed = {PROTO_RE.match('"' + p + '"').group(2): p for p in FIXED}
    twin = {}
    for group in aliases:
        for n in group:
            twin[n] = [o for o in group if o != n]
    chosen, origin = {}, collections.Counter()
    conflicts = []
    for name in names:
        if name in fixed:
            chosen[name] = fixed[name]
            origin["fixed list"] += 1
            continue
        protos = found.get(name)
        if not protos:
            continue
        if len(protos) > 1:
            # Prefer the prototype quoted most often; ties go to the first
            # document that quotes it.
            best = sorted(protos.items(), key=lambda kv: (-len(kv[1]), kv[1][0]))
            conflicts.append((name, [p for p, _ in best]))
            proto = best[0][0]
        else:
            proto = next(iter(protos))
        if name in FLOAT_SLOT and proto.startswith("int "):
            proto = "float " + proto[4:]
        chosen[name] = proto
        origin[protos[proto.replace("float ", "int ", 1) if proto not in protos else proto][0]] += 1
    for name in names:
        if name in chosen:
            continue
        for other in twin.get(name, []):
            if other in chosen:
                ret = chosen[other].split(" ", 1)[0]
                chosen[name] = "%s %s(%s)" % (ret, name, params_of(chosen[other]))
                origin["taken from an alias twin"] += 1
                break
        else:
            fail("no prototype for " + name)
    return chosen, origin, conflicts


# A built-in's row in a table of prototypes: the quoted prototype first.
NOTE_ROW_RE = re.compile(r'^\|\s*((?:"(?:int|float) [A-Za-z_][A-Za-z_0-9]*\([^"]*\)"(?:,| and| or|\s)*)+)\|(.*)\|\s*$')
# A sentence of prose that names a built-in: the text after its prototype.
NOTE_PROSE_RE = re.compile(r'"(?:int|float) ([A-Za-z_][A-Za-z_0-9]*)\([^"]*\)"\s*(?:\(`[A-Za-z_0-9]+`\)\s*)?'
                            r'([a-z](?:[^.]|\.(?=[0-9]))*)')
TITLE_RE = re.compile(r"^# Part ([0-9]+)\.([0-9]+): (.*)$")
# Columns that hold what a built-in does, best first.
NOTE_COLUMNS = ("effect and result", "what it does", "effect", "behaviour", "result and effect", "result",
                "answer")


def note_text(t):
    """One line of a table cell: the first sentence, without cross references."""
    t = re.sub(r"\s*\((?:see |as in )?Parts? [0-9.]+[^)]*\)", "", t)
    t = re.sub(r"\s*\(see [^)]*\)", "", t)
    t = re.sub(r"\s*\((?:see )?Algorithms?[^)]*\)", "", t)
    t = re.sub(r",? ?(?:see )?\bAlgorithms\b(?: [0-9]+)?", "", t)
    t = re.sub(r"\(([^()]*), \)", r"(\1)", t)
    t = re.sub(r"\s*(?:of|in|by|from) Parts? [0-9]+\.[0-9]+(?:(?:,| and| to) [0-9.]+)*", "", t)
    t = re.sub(r"\s*Parts? [0-9]+\.[0-9]+(?:(?:,| and| to) [0-9.]+)*", "", t)
    t = re.sub(r"<br>.*", "", t)
    t = re.sub(r"^(?:of )?subsystem [0-9]+(?:, [A-Z][^,]*)?, ", "", t)
    t = re.sub(r"\s+", " ", t).strip()
    m = re.search(r"(?<![0-9A-Z.])\. (?=[A-Z`(\"])", t)
    if m:
        t = t[:m.start()]
    t = t.strip(".;:, ")
    # A bare value or dash says nothing without its column.
    if re.fullmatch(r"[-—]|-?[0-9.]+", t):
        return ""
    if len(t) > 240:
        cut = t.rfind(" ", 0, 236)
        t = t[:cut if cut > 0 else 236] + " ..."
    return t.replace('"', "'").replace("|", "/")


def read_notes(docs):
    """name -> (subject key, subject title, line), from the first table row of each."""
    notes, first_quote, prose = {}, {}, {}
    for doc in sorted(docs):
        title, key, header = "", (0, 0), []
        lines = docs[doc]
        for i, line in enumerate(lines):
            t = TITLE_RE.match(line)
            if t:
                title, key = t.group(3), (int(t.group(1)), int(t.group(2)))
                continue
            if line.startswith("|") and i + 1 < len(lines) and re.match(r"^\|[-| :]+\|$", lines[i + 1]):
                header = [c.strip().lower() for c in line.strip().strip("|").split("|")]
            for m in PROTO_RE.finditer(line):
                if title and not title.startswith("Services of "):
                    first_quote.setdefault(m.group(2), (key, title))
            summary = title.startswith("Services of ")
            if not line.startswith("|") and title and not summary:
                for p in NOTE_PROSE_RE.finditer(line):
                    text = note_text(p.group(2))
                    # A clause cut out of a larger sentence says nothing whole.
                    if len(text) >= 12 and text.count(")") == text.count("(") and "Part" not in text:
                        prose.setdefault(p.group(1), (key, title, text))
            m = NOTE_ROW_RE.match(line)
            if not m or not title:
                continue
            cells = [c.strip() for c in m.group(2).split("|")]
            text = ""
            for col in NOTE_COLUMNS:
                if col in header[1:] and header.index(col) - 1 < len(cells):
                    text = cells[header.index(col) - 1]
                    break
            if not text:
                plain = [c for c in cells if c and not re.fullmatch(r"`[A-Za-z_0-9:]+`", c)]
                text = plain[0] if plain else ""
            # The summaries of another subsystem's services quote built-ins
            # too: a row of the built-in's own subject is preferred.
            for name in re.findall(r'"(?:int|float) ([A-Za-z_][A-Za-z_0-9]*)\(', m.group(1)):
                if name not in notes or (notes[name][3] and not summary):
                    notes[name] = (key, title, note_text(text), summary)
    for name, note in prose.items():
        if name not in notes or (notes[name][3] or not notes[name][2]) and note[2]:
            notes[name] = note + (False,)
    return {n: v[:3] for n, v in notes.items()}, first_quote


def write_notes(out, names, aliases, docs):
    notes, first_quote = read_notes(docs)
    twin = {}
    for group in aliases:
        for n in group:
            twin.setdefault(n, [o for o in group if o != n])
    rows = []
    for name in names:
        if name in notes:
            rows.append((name,) + notes[name])
            continue
        other = next((o for o in twin.get(name, []) if o in notes), None)
        if other:
            key, title, _ = notes[other]
            rows.append((name, key, title, "the same as " + other))
        elif name in first_quote:
            rows.append((name,) + first_quote[name] + ("",))
        else:
            rows.append((name, (999, 0), "Other built-ins", ""))
    subjects = sorted({(key, title) for _, key, title, _ in rows})
    index = {s: i for i, s in enumerate(subjects)}
    with open(os.path.join(out, "registry_notes.inc"), "w") as f:
        f.write(HEADER)
        f.write("// The subjects of the built-ins, in the order the reference shows them:\n"
                "//   BUILTIN_SUBJECT(title)\n"
                "// then each built-in, in registry order, with its subject's place in that\n"
                "// list and one line of what it does (empty when none is known):\n"
                "//   BUILTIN_NOTE(name, subject, line)\n")
        for _, title in subjects:
            f.write("BUILTIN_SUBJECT(%s)\n" % c_string(title))
        for name, key, title, text in rows:
            f.write("BUILTIN_NOTE(%s, %d, %s)\n" % (c_string(name), index[(key, title)], c_string(text)))


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def c_float(v):
    s = repr(float(v))
    return s + "f"


GENERATED = ["script_globals.h", "script_globals.cpp", "registry_table.cpp", "registry_prototypes.cpp",
             "registry_notes.inc"]

HEADER = "// Generated by tools/gen_registry.py: do not edit by hand.\n"


def write_globals(out, variables):
    seen, decls, defs = set(), [], []
    for name, typ, target, value in variables:
        if target in seen:
            continue
        seen.add(target)
        ctype = "float" if typ == "float" else "int32_t"
        init = c_float(value) if typ == "float" else str(int(value))
        decls.append("extern %s %s;" % (ctype, target))
        defs.append("%s %s = %s;" % (ctype, target, init))
    with open(os.path.join(out, "script_globals.h"), "w") as f:
        f.write("#pragma once\n" + HEADER)
        f.write("// The engine globals that scripts read and write by name through the\n"
                "// first section of the registry. Other subsystems use them directly.\n"
                "#include <cstdint>\n\n")
        f.write("\n".join(decls) + "\n")
    with open(os.path.join(out, "script_globals.cpp"), "w") as f:
        f.write(HEADER + '#include "script/runtime/script_globals.h"\n\n')
        f.write("\n".join(defs) + "\n")


def write_table(out, variables, names, chosen):
    live_used = sorted(set(LIVE[n] for n in names if n in LIVE))
    with open(os.path.join(out, "registry_table.cpp"), "w") as f:
        f.write(HEADER)
        f.write('#include "script/runtime/registry.h"\n'
                '#include "script/runtime/builtins.h"\n'
                '#include "script/runtime/registry_internal.h"\n'
                '#include "script/runtime/script_globals.h"\n\n')
        f.write("namespace {\n\nusing namespace qor::registry_rows;\n\n"
                "constexpr int kSection1Rows = %d;\n"
                "// A section-1 index travels as one non-zero byte.\n"
                "static_assert(kSection1Rows <= 255, \"section 1 index must fit one byte\");\n\n"
                "}  // namespace\n\n" % len(variables))
        f.write("// Filled by constant initialisation: complete before any code runs.\n"
                "constinit TranslationVars Translate[] = {\n")
        f.write("    placeholder(),\n")
        for name, typ, target, _ in variables:
            fn = "float_var" if typ == "float" else "int_var"
            f.write("    %s(%s, &%s),\n" % (fn, c_string(name), target))
        f.write("    end_row(),\n")
        for i, name in enumerate(names):
            proto = chosen[name]
            ret = proto.split(" ", 1)[0]
            native = LIVE.get(name)
            if name in PROGRAM_ROWS:
                cb = native or "staged_program<%d>" % i
                fn = "program_builtin"
            elif ret == "float":
                cb = "as_float<%s>" % native if native else "staged_float<%d>" % i
                fn = "float_builtin"
            else:
                cb = "as_int<%s>" % native if native else "staged_int<%d>" % i
                fn = "int_builtin"
            f.write("    %s(%s, %s),\n" % (fn, c_string(proto), cb))
        f.write("    end_row(),\n};\n\n")
        f.write("const int TRANSLATE_ROWS = sizeof(Translate) / sizeof(Translate[0]);\n")
    return live_used


def name_hash(name):
    """FNV-1a over the name's bytes, as ScriptNameHash computes it."""
    h = 2166136261
    for b in name.encode():
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def hash_slots(names):
    """Open-addressing slots (linear probing): 1 + the first index of each
    name, 0 where empty; at least twice as many slots as names."""
    size = 16
    while size < 2 * len(names):
        size *= 2
    slots = [0] * size
    placed = set()
    for i, name in enumerate(names):
        if name in placed:
            continue
        placed.add(name)
        at = name_hash(name) & (size - 1)
        while slots[at]:
            at = (at + 1) & (size - 1)
        slots[at] = i + 1
    return slots


def prototype_word(proto):
    """The word before the first '(', as the compiler takes a built-in's name."""
    end = proto.index("(") if "(" in proto else len(proto)
    while end > 0 and proto[end - 1] in " \t":
        end -= 1
    start = end
    while start > 0 and proto[start - 1] not in " \t*":
        start -= 1
    return proto[start:end]


# A parameter's record from its text, the compiler's test order deciding:
# (type, structure, length, shared text).
PARAM_KINDS = [
    (("int ",), ("VAR_INT", -1, -1, 0)),
    (("string ", "char* ", "char * ", "char *", "char*"), ("VAR_TEXT", -1, -1, 1)),
    (("float ",), ("VAR_FLOAT", -1, -1, 0)),
    (("vector ",), ("VAR_STRUCT", 0, 12, 0)),
    (("pixel ",), ("VAR_STRUCT", 2, 8, 0)),
    (("matrix ",), ("VAR_STRUCT", 1, 64, 0)),
]


def param_records(proto):
    """The parameter records of a prototype and whether it is variadic."""
    plist = params_of(proto)
    if plist == "":
        return [], False
    if plist == "...":
        return [], True
    records = []
    for piece in plist.split(","):
        kind = next((k for words, k in PARAM_KINDS if any(w in piece for w in words)), None)
        if kind is None:
            fail("parameter the compiler cannot read in " + proto)
        cut = max(piece.rfind(" "), piece.rfind("*"))
        records.append(kind + (piece[cut + 1:],))
    return records, False


def c_pool_entry(text):
    return '"' + text + '\\0"'


def write_prototypes(out, variables, names, chosen):
    pool, offsets = [], {}

    def at(text):
        if text not in offsets:
            offsets[text] = sum(len(t) + 1 for t in pool)
            pool.append(text)
        return offsets[text]

    protos, params = [], []
    for name in names:
        proto = chosen[name]
        records, variadic = param_records(proto)
        protos.append((at(prototype_word(proto)), len(params), len(records), int(variadic)))
        for typ, struct, length, shared, pname in records:
            params.append((typ, struct, length, shared, at(pname)))
    words = [prototype_word(chosen[n]) for n in names]
    proto_slots = hash_slots(words)
    const_slots = hash_slots([""] + [name for name, _, _, _ in variables])

    def rows(items, per_line):
        return "".join("    " + " ".join(items[i:i + per_line]) + "\n" for i in range(0, len(items), per_line))

    with open(os.path.join(out, "registry_prototypes.cpp"), "w") as f:
        f.write(HEADER)
        f.write("// The built-in prototypes of Translate read ahead: names and parameter\n"
                "// records, and the hash slots that find a built-in or a first-section\n"
                "// row by name.\n"
                '#include "script/compiler/program.h"\n'
                '#include "script/runtime/registry.h"\n\n'
                "namespace {\n\n")
        f.write("constexpr char kPool[] =\n%s;\n\n" % rows([c_pool_entry(t) for t in pool], 6).rstrip("\n"))
        f.write("constexpr ScriptPrototypeParam kParams[] = {\n%s};\n\n"
                % rows(["{%s, %d, %d, %d, %d}," % p for p in params], 4))
        f.write("constexpr ScriptPrototype kPrototypes[] = {\n%s};\n\n"
                % rows(["{%d, %d, %d, %d}," % p for p in protos], 4))
        f.write("constexpr int32_t kPrototypeSlots[] = {\n%s};\n\n"
                % rows(["%d," % v for v in proto_slots], 16))
        f.write("constexpr int32_t kConstantSlots[] = {\n%s};\n\n"
                % rows(["%d," % v for v in const_slots], 16))
        f.write("}  // namespace\n\n")
        f.write("constinit const ScriptPrototypeTable TranslatePrototypes = {\n"
                "    Translate, kPool, kPrototypes, %d, kParams, kPrototypeSlots, %d, kConstantSlots, %d};\n"
                % (len(protos), len(proto_slots) - 1, len(const_slots) - 1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("docs")
    ap.add_argument("--out", default="script/runtime")
    ap.add_argument("--report", action="store_true")
    ap.add_argument("--check", action="store_true",
                    help="write nothing; fail when the files in --out differ")
    args = ap.parse_args()
    docs = read_docs(args.docs)
    names, aliases = read_names(docs)
    if len(names) != len(set(names)):
        dup = [n for n, c in collections.Counter(names).items() if c > 1]
        fail("names repeat: " + ", ".join(dup))
    variables = read_variables(docs)
    if not variables or len(variables) > 255:
        fail("section 1 must hold 1 to 255 rows, its index being one byte: %d"
             % len(variables))
    found = read_prototypes(docs)
    chosen, origin, conflicts = choose(found, names, aliases, docs)
    for name in names:
        check_grammar(chosen[name])
    out = args.out
    if args.check:
        import tempfile
        out = tempfile.mkdtemp()
    write_globals(out, variables)
    write_table(out, variables, names, chosen)
    write_prototypes(out, variables, names, chosen)
    write_notes(out, names, aliases, docs)
    if args.check:
        stale = [n for n in GENERATED
                 if open(os.path.join(out, n)).read() !=
                 (open(os.path.join(args.out, n)).read()
                  if os.path.exists(os.path.join(args.out, n)) else None)]
        if stale:
            fail("out of date: " + ", ".join(stale))
    kinds = collections.Counter()
    for n in names:
        kinds["program" if n in PROGRAM_ROWS else chosen[n].split(" ", 1)[0]] += 1
    if args.report:
        print("section 1 rows:", len(variables))
        print("built-in rows:", len(names), dict(kinds))
        print("live rows:", sum(1 for n in names if n in LIVE))
        print("prototype sources:")
        for k, v in sorted(origin.items()):
            print("  %-32s %d" % (k, v))
        for name, protos in conflicts:
            print("  differing quotes for %s: %s" % (name, " | ".join(protos)))
        missing = [n for n in LIVE if n not in names]
        if missing:
            print("live natives without a row:", ", ".join(missing))


if __name__ == "__main__":
    main()
