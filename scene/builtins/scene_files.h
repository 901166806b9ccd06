#pragma once
// Script files that carry scene state: the clone table of a scene, and the
// start of another scene package (its description and thumbnail), read
// without loading that scene.
#include <cstdint>

#include "formats/image.h"
#include "scene/classQOR.h"
#include "scene/header_peek.h"
#include "script/compiler/program.h"
#include "script/runtime/record_io.h"

// ---- clone-data files ----
// int32 clone count, then per clone its record's fields in order (280
// bytes), with the pivot block (int32 n and n matrices, or -1 alone) in
// the middle and the six script functions as their positions in the
// running program's function list (-1 for none).
constexpr int CLONE_ENTRY_BYTES = 280;
// Pivot matrices one clone may carry: node identifiers of a bone tree are
// 16-bit.
constexpr int32_t CLONE_MAX_PIVOTS = 32768;

// The number of node slots of a bone tree (its largest node identifier plus
// one). Filled by the bone-tree library; while it is null no tree can be
// counted and clones are written without pivot blocks.
extern int (*clone_tree_node_slots)(const CTree* tree);

// Writes the scene's clones; function references are looked up in the
// program of `running`. False when a write failed.
bool write_clones(qor::rt::ByteOut& out, const QOR& scene, Fonction* running);
// Resets the scene's clones and reads a clone-data file into them. The
// clone count read (below 1: no clones); -1 for a count above the table,
// data that ends inside an entry or an entry whose object is outside the
// object tables (logged), the whole entries before it kept. A
// function position that names no function of the running program reads
// as none, and so does a negative one.
int32_t read_clones(qor::rt::ByteIn& in, QOR& scene, Fonction* running);

// ---- scene header peek: scene/header_peek.h ----
