#pragma once
// Effects that wait for their first draw: their text is converted and their
// GL programs compiled and linked when a draw first uses them. A conversion
// or compile failure is then reported on stderr as at creation ("Error lib",
// the log and the whole text; MTLLastError) and the effect draws nothing.
#include "platform/gl/mtl_records.h"

// The effect slot of the buffer's program, or -1 (no back end, no free
// slot, a pass count out of range).
int MTLSetProgramVertexBufferLinkedAtFirstDraw(MTLVertexBuffer* vb);
// Converts and links the slot's effect now if it waits; false only when
// that fails (reported as at a first draw), true for every other slot.
bool MTLLinkEffect(int slot);
