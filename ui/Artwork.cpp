/*
 * Loads the banner and the icon's four sizes from the pictures under the program's :/fendrel
 * resource prefix.
 */
#include "ui/Artwork.h"

namespace fendrel::ui {

QPixmap BannerPicture() {
    return QPixmap(QStringLiteral(":/fendrel/banner.bmp"));
}

QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        icon.addFile(QStringLiteral(":/fendrel/icons/fendrel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace fendrel::ui
