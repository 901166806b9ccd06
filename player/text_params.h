#pragma once
// The player's drawing rows (player/text_param_builtins.cpp): drawTextParam
// and its forms, the expanded parameter texts drawn with the player's font,
// and drawBrouillard, the fog band. Bound at start.
int TextParamBuiltinsInstall();
