// Glyphs of the dialogs' bitmap buttons, drawn at 96 dpi on a magenta key
// colour (the forms scale them with the form): arrows for moving list
// entries, the paste button's clipboard, the eye of "Show password" and the
// percent sign of "Insert placeholder".
#pragma once
#include "platform/forms/Graphics.h"
#include "platform/forms/StdCtrls.h"

#include <functional>
#include <string>

enum TDlgGlyph { dgArrowUp, dgArrowDown, dgPaste, dgEye, dgPercent };

// Draws the glyph into Bitmap, 16 x 16.
void DrawDlgGlyph(TBitmap& Bitmap, TDlgGlyph Glyph);

// A small bitmap button at Bounds with Hint and a 16 x 16 glyph that Draw
// paints on the magenta key colour.
TBitBtn* MakeGlyphButton(TControl* Parent, const std::wstring& Hint, const TRect& Bounds,
                         const std::function<void(TCanvas&)>& Draw);
TBitBtn* MakeGlyphButton(TControl* Parent, const std::wstring& Hint, const TRect& Bounds, TDlgGlyph Glyph);
