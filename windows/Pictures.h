#pragma once

#include <windows.h>

#include <array>

#include "Handles.h"

// The save-location dialog's pictures, 16-colour bitmaps from the resources. Each one's
// bottom-left pixel gives its transparent colour.
enum class Picture { OpenFolder, CurrentFolder, ClosedFolder, Floppy, Hard, Network, Cdrom, Ram };

class Pictures {
  public:
    explicit Pictures(HINSTANCE instance);

    SIZE Size(Picture picture) const;
    // Draws the picture with its top-left corner at (x, y), the row's background showing
    // through its transparent colour.
    void Draw(HDC dc, Picture picture, int x, int y) const;

  private:
    std::array<BitmapHandle, 8> bitmaps_;
};

// The resource name of a picture ("OPENFOLDER", ...).
const wchar_t* PictureName(Picture picture);
