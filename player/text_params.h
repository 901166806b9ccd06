#pragma once
// drawTextParam and its forms: the expanded parameter texts drawn with the
// player's font (player/text_param_builtins.cpp). Bound at start.
int TextParamBuiltinsInstall();
