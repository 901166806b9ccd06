// The one last collision record of the scripts.
#include "scene/collision_record.h"

CollisionRecord LastCollision;
