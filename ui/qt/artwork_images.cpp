/*
 * Decodes the PNG bytes from resources/artwork.h into Qt images, combines the two icon images into
 * the program icon, and maps the resource numbers that templates use to pixmaps.
 */
#include "ui/qt/artwork_images.h"

#include <span>

#include "resources/artwork.h"
#include "resources/dialog_templates.h"

namespace orvane {

namespace {

QImage Decode(std::span<const std::uint8_t> png) {
    QImage image;
    // A failed decode leaves the image null; the byte count is narrowed to int because
    // loadFromData takes an int.
    image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
    return image;
}

}  // namespace

QImage IconTrueColorImage() { return Decode(resources::IconTrueColorPng()); }
QImage IconPaletteImage() { return Decode(resources::IconPalettePng()); }
QImage LogoImage() { return Decode(resources::LogoPng()); }

QIcon ProgramIcon() {
    QIcon icon;
    // Both 32 x 32 images go into one icon, and Qt chooses among an icon's pixmaps when it draws.
    icon.addPixmap(QPixmap::fromImage(IconPaletteImage()));
    icon.addPixmap(QPixmap::fromImage(IconTrueColorImage()));
    return icon;
}

QPixmap ResourcePixmap(int resource) {
    switch (resource) {
        case resources::kLogoBitmap:
            return QPixmap::fromImage(LogoImage());
        case resources::kMainIcon:
            return QPixmap::fromImage(IconTrueColorImage());
        default:
            // Any other resource number yields a null pixmap.
            return {};
    }
}

}  // namespace orvane
