#include "Pictures.h"

namespace {

constexpr std::array<const wchar_t*, 8> kNames = {
    L"OPENFOLDER", L"CURRENTFOLDER", L"CLOSEDFOLDER", L"FLOPPY",
    L"HARD",       L"NETWORK",       L"CDROM",        L"RAM",
};

size_t IndexOf(Picture picture) {
    return static_cast<size_t>(picture);
}

}  // namespace

const wchar_t* PictureName(Picture picture) {
    return kNames[IndexOf(picture)];
}

Pictures::Pictures(HINSTANCE instance) {
    for (size_t i = 0; i < kNames.size(); ++i)
        bitmaps_[i] = BitmapHandle(static_cast<HBITMAP>(
            ::LoadImageW(instance, kNames[i], IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
}

SIZE Pictures::Size(Picture picture) const {
    BITMAP info{};
    ::GetObjectW(bitmaps_[IndexOf(picture)].get(), sizeof info, &info);
    return SIZE{info.bmWidth, info.bmHeight};
}

void Pictures::Draw(HDC dc, Picture picture, int x, int y) const {
    const BitmapHandle& bitmap = bitmaps_[IndexOf(picture)];
    if (!bitmap)
        return;
    const SIZE size = Size(picture);
    const MemoryDc source(dc);
    const Selection selected(source.get(), bitmap.get());
    const COLORREF transparent = ::GetPixel(source.get(), 0, size.cy - 1);
    ::TransparentBlt(dc, x, y, size.cx, size.cy, source.get(), 0, 0, size.cx, size.cy, transparent);
}
