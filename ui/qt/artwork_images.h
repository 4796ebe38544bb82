#pragma once
// The program's pictures as Qt images, decoded once from the PNG bytes of resources/artwork.h.

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace orvane {

/// Icon 132: both 32 x 32 images (24-bit colour with alpha, and 256 colours).
QIcon ProgramIcon();
QImage IconTrueColorImage();
QImage IconPaletteImage();
/// Bitmap 137, the 364 x 145 logo.
QImage LogoImage();

/// The picture of a resource number as the templates name it: the logo (137), the icon (132);
/// a null pixmap for any other number (the About box names icon 128, which does not exist).
QPixmap ResourcePixmap(int resource);

}  // namespace orvane
