// The bitmap instructions of the graphic-control group $90 that create bitmaps, fill them from
// script memory, mirror them and encode them into compressed picture files: each handler pops its
// arguments (the last one first), checks the bitmap numbers, calls one body of the graphics core
// and turns the body's failure codes into the script's fatal messages.
#pragma once

#include "interpreter/vm/instruction_table.h"

namespace kve {

// $9011 CREATE_BITMAP, $9014 SET_BITMAP_IMAGE, $90C2 MIRROR_BITMAP, $90CE ENCODE_BITMAP.
void RegisterBitmapInstructions(InstructionTable& graphics90);

}  // namespace kve
