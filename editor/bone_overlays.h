#pragma once
// The bone-tree overlays of a skinned object: a circle at every node and
// lines to its children, the selected node in red. DrawNodeOld walks a
// whole tree from its bone matrices; DrawSingleNode draws one node of the
// selected object's node list and answers whether the mouse is over it,
// so that the node nearest the camera under the mouse can be highlighted.
#include <cstdint>

class CNode;
class CTree;
class QOR;

// Nothing is drawn while this is 0 (1 at start).
extern int32_t TOGGLE_SHOWBONESANDJOINTS;
// Node ids drawn as the selected and the previously selected node (-1:
// none; set by the editing tools), and the temporary node drawn with a red
// cross by DrawSingleNode.
extern int32_t SELECTED_PIVOT, PREV_SELECTED_PIVOT, SELECTED_TEMP_NODE;
// Index in the selected object's node list of the node drawn in the
// flagged colour, and of the node under the mouse (-1: none).
extern int32_t SELECTIONNODE_TEMP_BLUE, SELECTIONNODE_TEMP;

// Each node once per walk from the root: three red circles for the
// selected and the previously selected node, one yellow circle for the
// others (through the scene's circles, pulled 0.3 towards the viewer),
// grey screen lines to the children where both ends are in front of the
// camera. s sizes the circles (the object's radius).
void DrawNodeOld(QOR& scene, CTree* tree, CNode* node, float s);
// One node at its pivot (the caller's world matrix places it): its circle,
// blue when flagged, the red cross of the temporary node and glow lines
// to its direct children. The view depth of the node when the mouse is
// inside its circle, -666 otherwise or when nothing is drawn.
float DrawSingleNode(CNode* node, float s, int flagged);
// DrawSingleNode over the node list of world object i of the scene (the caller
// loaded its placement): the node with the smallest answer above 0 becomes
// SELECTIONNODE_TEMP_BLUE and SELECTIONNODE_TEMP (-1 when none). The list
// ends at its 1,024 slots, at the package's count or at the first empty
// slot, whichever comes first. The answer kept, or 1,000,000 when none.
float DrawObjectNodes(QOR& scene, int i);
