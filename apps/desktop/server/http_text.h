#pragma once
// White space as the loopback servers read request heads: the Unicode White_Space rule of
// core/text.h, CR and LF included.
#include "core/text.h"
