#pragma once

#include <windows.h>

#include <array>

#include "Handles.h"
#include "forms/Pictures.h"

// The save-location dialog's pictures, 16-colour bitmaps from the resources, named as
// forms::PictureName names them. Each one's bottom-left pixel gives its transparent colour.
class Pictures {
  public:
    explicit Pictures(HINSTANCE instance);

    SIZE Size(forms::Picture picture) const;
    // Draws the picture with its top-left corner at (x, y), the row's background showing
    // through its transparent colour.
    void Draw(HDC dc, forms::Picture picture, int x, int y) const;

  private:
    std::array<BitmapHandle, 8> bitmaps_;
};
