// Glyphs of the dialogs' bitmap buttons, drawn at 96 dpi on a magenta key
// colour (the forms scale them with the form): arrows for moving list
// entries, the paste button's clipboard and the eye of "Show password".
#pragma once
#include "platform/forms/Graphics.h"

enum TDlgGlyph { dgArrowUp, dgArrowDown, dgPaste, dgEye };

// Draws the glyph into Bitmap, 16 x 16.
void DrawDlgGlyph(TBitmap& Bitmap, TDlgGlyph Glyph);
