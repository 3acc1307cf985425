/*
 * Builds one look shared by the forms from the screen's density and a measured font, then converts
 * designed coordinates to pixels by the ratio of measured to designed text height.
 */
#include "FormLook.h"

const wchar_t* const kFormFontFace = L"ＭＳ Ｐゴシック";

namespace {

FontHandle MakeFont(int pixelHeight) {
    // A negative height asks for the character height, without the internal leading.
    return FontHandle(::CreateFontW(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                    SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                    DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, kFormFontFace));
}

int SystemDotsPerInch() {
    const WindowDc screen(nullptr);
    return ::GetDeviceCaps(screen.get(), LOGPIXELSY);
}

int HeightOfZero(HFONT font) {
    const WindowDc screen(nullptr);
    const Selection selected(screen.get(), font);
    SIZE size{};
    ::GetTextExtentPoint32W(screen.get(), L"0", 1, &size);
    return size.cy;
}

}  // namespace

// Members initialize in declaration order, and each needs the one before it. At 120 dpi the font
// is asked for at 12 * 120 / 96 = 15 pixels, then measured.
FormLook::FormLook()
    : dotsPerInch_(SystemDotsPerInch()),
      font_(MakeFont(::MulDiv(kDesignedTextHeight, dotsPerInch_, kDesignedDotsPerInch))),
      textHeight_(HeightOfZero(font_.get())) {
    // A failed measurement leaves 0, which would collapse each scaled layout to nothing; 12 gives
    // a ratio of 1.
    if (textHeight_ <= 0)
        textHeight_ = kDesignedTextHeight;
}

RECT FormLook::Scaled(int left, int top, int width, int height) const {
    // Edges are scaled, not sizes, so that neighbouring controls keep meeting where they met.
    RECT rect{Scaled(left), Scaled(top), Scaled(left + width), Scaled(top + height)};
    return rect;
}

FontHandle FormLook::OwnFont(int designedPixels) const {
    return MakeFont(Scaled(designedPixels));
}

const FormLook& TheFormLook() {
    static const FormLook look;
    return look;
}
