// The display instruction families of groups $90, $91 and $92: each family is a table of rows
// {sub-opcode, handler, mnemonic} of one group, and one registration call puts every family's rows
// into its group's table at start-up (the engine's entry function and the tests make it).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "interpreter/vm/instruction_table.h"

namespace kve {

struct InstructionRow {
  std::uint8_t sub;
  InstructionHandler handler;
  const char* mnemonic;
};

struct InstructionFamily {
  std::uint8_t group;
  std::span<const InstructionRow> rows;
};

// The families, one per concern.
std::span<const InstructionRow> ScreenInstructionRows();          // $9000-$900F
std::span<const InstructionRow> BitmapInstructionRows();          // $9010-$901F
std::span<const InstructionRow> BitmapFileInstructionRows();      // $90C0-$90CF
std::span<const InstructionRow> ObjectControlInstructionRows();   // $9020-$902C
std::span<const InstructionRow> ObjectPropertyInstructionRows();  // $9030-$903F
std::span<const InstructionRow> BackgroundInstructionRows();      // $9040-$904D
std::span<const InstructionRow> SpriteInstructionRows();          // $9050-$905D
std::span<const InstructionRow> FilterMapInstructionRows();       // $9060-$907A
std::span<const InstructionRow> WindowInstructionRows();          // $9080-$9089, $90A7
// $9188-$918E, $9191, $9193: window font, cursor and printing.
std::span<const InstructionRow> WindowTextInstructionRows();
// $9288-$928E, $9291, $9295: window layers, shadowed printing, font size.
std::span<const InstructionRow> WindowLayerInstructionRows();
// $9194-$919E: ruby, typesetting, message functions, measuring, styled text, link texts.
std::span<const InstructionRow> TextInstructionRows();
// $9294, $9297-$929F: layout results, ruby colours, image characters, glyph metrics, message
// parameters, shadowed styled text, links.
std::span<const InstructionRow> TextExInstructionRows();
std::span<const InstructionRow> MessageInstructionRows();         // $9090-$909F
std::span<const InstructionRow> LaidOutMessageInstructionRows();  // $9190, $9192
std::span<const InstructionRow> StyledMessageInstructionRows();   // $9290
std::span<const InstructionRow> SelectionInstructionRows();       // $90A0-$90B5
std::span<const InstructionRow> ScreenShakeInstructionRows();     // $B008
// $90B6, $90B8-$90BA, $90BC-$90BF: icon sets; $91BF: their script key maps.
std::span<const InstructionRow> IconSetInstructionRows();
std::span<const InstructionRow> IconSetExInstructionRows();
// $9131-$913F, $9155, $91DB: logical positions, properties and links of any object.
std::span<const InstructionRow> ObjectLinkInstructionRows();
std::span<const InstructionRow> AnyObjectInstructionRows();        // $9231, $923D
std::span<const InstructionRow> BackgroundLayerInstructionRows();  // $9140-$914A
std::span<const InstructionRow> EffectorInstructionRows();         // $9160-$9169
std::span<const InstructionRow> LandscapeInstructionRows();        // $9170-$917F
std::span<const InstructionRow> KnobGroupInstructionRows();        // $90D0-$90E9
std::span<const InstructionRow> ScreenMovieInstructionRows();      // $90F0-$90F7
std::span<const InstructionRow> WatchedSpriteInstructionRows();    // $90F8-$90FD
std::span<const InstructionRow> EngineSwitchInstructionRows();     // $9100-$910D
std::span<const InstructionRow> FontSettingInstructionRows();      // $910E, $910F
std::span<const InstructionRow> VectorMapInstructionRows();        // $9110-$9117
std::span<const InstructionRow> BitmapOperationInstructionRows();  // $9118-$911F
std::span<const InstructionRow> RippleMapInstructionRows();        // $9200, $9201, $9210, $9211
std::span<const InstructionRow> FontTextInstructionRows();         // $920E, $920F, $921C-$921E
std::span<const InstructionRow> BitmapServiceInstructionRows();    // $9212-$921B, $921F
// Group $B0, the engine shell outside the composed scene.
std::span<const InstructionRow> MainWindowInstructionRows();   // $B000-$B006
std::span<const InstructionRow> ChildWindowInstructionRows();  // $B010-$B01F
std::span<const InstructionRow> InputBoxInstructionRows();     // $B020-$B02A
// $B060-$B06F tool windows, $B0A0-$B0A3 the settings dialog.
std::span<const InstructionRow> ToolWindowInstructionRows();
std::span<const InstructionRow> DialogInstructionRows();     // $B080-$B08F
std::span<const InstructionRow> FontTableInstructionRows();  // $B0C0-$B0CF, $B0F0
std::span<const InstructionRow> ParticleInstructionRows();   // $C000-$C02D
std::span<const InstructionRow> RainInstructionRows();       // $C040-$C04F
std::span<const InstructionRow> SplineInstructionRows();     // $C0C0-$C0C3

std::vector<InstructionFamily> DisplayInstructionFamilies();

// Puts every family's rows into its group's table, has every row of groups $90, $91 and $92 (the
// movie rows in them too) run inside a bitmap read scope (graphics/bitmap_read_scope.h), and
// installs the window side of the choices.
void RegisterDisplayInstructions();

}  // namespace kve
