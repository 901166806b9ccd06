#pragma once
// The runtime's own built-ins reach the text helpers through the kit that
// every library of built-ins uses.
#include "script/runtime/builtin_kit.h"
