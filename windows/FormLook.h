#pragma once

#include <windows.h>

#include "Handles.h"

// The common look of the forms: the font "ＭＳ Ｐゴシック" with a character height of 12 pixels at
// 96 dpi, and the scaling of the designed layouts.
//
// The font's height follows the system's dots per inch; then, if "0" in that font is not 12
// pixels high, every control's edges and the client size are multiplied by that height over
// 12. Screen positions are never scaled.
class FormLook {
  public:
    FormLook();

    HFONT Font() const { return font_.get(); }
    int DotsPerInch() const { return dotsPerInch_; }
    // The height of "0" in the window font, against which the layouts were designed as 12.
    int TextHeight() const { return textHeight_; }

    int Scaled(int designed) const { return ::MulDiv(designed, textHeight_, kDesignedTextHeight); }
    RECT Scaled(int left, int top, int width, int height) const;
    // A control's own font: its designed character height in pixels scaled by the same ratio
    // as the layout. (Taking the height to points at the system's density and then scaling the
    // points by the ratio would grow it by the density twice and cut its caption.)
    FontHandle OwnFont(int designedPixels) const;

    static constexpr int kDesignedDotsPerInch = 96;
    static constexpr int kDesignedTextHeight = 12;

  private:
    int dotsPerInch_;
    FontHandle font_;
    int textHeight_;
};

// Made once, at start-up, for the three forms.
const FormLook& TheFormLook();

// The face name the forms ask for.
extern const wchar_t* const kFormFontFace;
