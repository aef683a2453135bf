// The engine string library in one include: encodings, probing and stepping, the text mode,
// conversions, search and editing, the script's formatted print and DCString.
#pragma once

#include "foundation/text/dc_string.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_edit.h"
#include "foundation/text/text_encoding.h"
#include "foundation/text/text_mode.h"
#include "foundation/text/text_search.h"
#include "foundation/text/type_field_format.h"
