#include "scene/key_range_anims.h"

KeyRangeEntry list_text[KEY_RANGE_ENTRIES];
