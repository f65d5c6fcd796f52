#include "Artwork.h"

// Resources linked from a static library need to be registered by hand.
static void RegisterResources() {
    Q_INIT_RESOURCE(fendrel);
}

namespace fendrel::ui {
namespace {

void EnsureResources() {
    static const bool registered = (RegisterResources(), true);
    (void)registered;
}

} // namespace

QPixmap BannerPicture() {
    EnsureResources();
    return QPixmap(QStringLiteral(":/fendrel/banner.bmp"));
}

QIcon ApplicationIcon() {
    EnsureResources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        icon.addFile(QStringLiteral(":/fendrel/icons/fendrel-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

} // namespace fendrel::ui
