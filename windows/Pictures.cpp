/*
 * Loads the bitmaps by name at construction, storing each at its enum value's index, where Size
 * and Draw later find it.
 */
#include "Pictures.h"

#include "WideText.h"

namespace {

size_t IndexOf(forms::Picture picture) {
    return static_cast<size_t>(picture);
}

}  // namespace

Pictures::Pictures(HINSTANCE instance) {
    for (size_t i = 0; i < bitmaps_.size(); ++i) {
        const std::wstring name = WideFromUtf8(forms::PictureName(static_cast<forms::Picture>(i)));
        bitmaps_[i] = BitmapHandle(static_cast<HBITMAP>(
            ::LoadImageW(instance, name.c_str(), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
    }
}

SIZE Pictures::Size(forms::Picture picture) const {
    // Zeroed first: for a bitmap that did not load, GetObjectW fills in nothing and the size comes
    // out 0 by 0.
    BITMAP info{};
    ::GetObjectW(bitmaps_[IndexOf(picture)].get(), sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

void Pictures::Draw(HDC dc, forms::Picture picture, int x, int y) const {
    const BitmapHandle& bitmap = bitmaps_[IndexOf(picture)];
    if (!bitmap)
        return;
    const SIZE size = Size(picture);
    const MemoryDc source(dc);
    const Selection selected(source.get(), bitmap.get());
    // Rows count from the top, so a bitmap 16 pixels high is sampled at (0, 15).
    const COLORREF transparent = ::GetPixel(source.get(), 0, size.cy - 1);
    ::TransparentBlt(dc, x, y, size.cx, size.cy, source.get(), 0, 0, size.cx, size.cy, transparent);
}
