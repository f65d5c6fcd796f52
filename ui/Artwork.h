#pragma once

#include <QIcon>
#include <QPixmap>

namespace fendrel::ui {

// The banner picture: a disc cut into coloured slices, some pulled out, on blue (107 x 91).
QPixmap BannerPicture();

// The program's icon, at 16, 24, 32 and 48 pixels.
QIcon ApplicationIcon();

} // namespace fendrel::ui
