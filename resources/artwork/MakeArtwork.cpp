// Draws the program's artwork: a disc cut into coloured slices, some of them pulled out,
// on blue. Run it from the top folder after changing the drawing:
//   QT_QPA_PLATFORM=offscreen build/resources/artwork/fendrel_artwork resources
// It writes banner.bmp (107 x 91, 24 bits), icons/fendrel-N.png (16 to 256 pixels, the large
// ones for software centres) and fendrel.ico (16, 24, 32 and 48 pixels, each at 8 and at 32
// bits per pixel).
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <QtMath>
#include <cstdio>

namespace {

// Paints one picture at several sizes and stores it as a bitmap, as PNG files and as a Windows
// icon. main has Artwork draw each size afresh, so the picture is scaled by its geometry and not
// by resampling pixels. The icons up to kLargestIcoSize then go to IcoFile, which has IconDib
// encode each at two depths and puts a directory in front of the results.
struct Slice {
    QColor colour;
    bool pulledOut;
};

// Drawn in this order, counter-clockwise from the top. DrawDisc takes the angle from the count, so
// eight entries give 45 degrees each.
const Slice kSlices[] = {
    {QColor(230, 57, 70), true},   {QColor(244, 162, 97), false}, {QColor(233, 196, 106), false},
    {QColor(42, 157, 143), true},  {QColor(138, 201, 38), false}, {QColor(255, 255, 255), false},
    {QColor(157, 78, 221), false}, {QColor(255, 89, 158), true},
};

// Measures follow the shorter side, so the disc fits: a pulled-out slice reaches 0.40 * 1.16 =
// 0.464 of that side from the centre, less than the half available. For the 107 x 91 banner the
// radius is 36.4 and pullOut about 5.8.
void DrawDisc(QPainter& painter, const QRectF& area) {
    const qreal radius = std::min(area.width(), area.height()) * 0.40;
    const qreal pullOut = radius * 0.16;
    const int sliceCount = std::size(kSlices);
    const qreal step = 360.0 / sliceCount;
    painter.setPen(QPen(QColor(20, 30, 80), std::max<qreal>(0.6, radius / 24)));
    for (int index = 0; index < sliceCount; ++index) {
        const qreal start = 90 + index * step;
        const qreal middle = qDegreesToRadians(start + step / 2);
        // Angles run counter-clockwise while y grows downwards, hence the minus. Slice 0 has its
        // middle at 112.5 degrees, so it moves up and a little to the left.
        const QPointF shift =
            kSlices[index].pulledOut ? QPointF(std::cos(middle), -std::sin(middle)) * pullOut : QPointF();
        const QRectF circle(area.center() + shift - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
        painter.setBrush(kSlices[index].colour);
        // drawPie counts in sixteenths of a degree: 45 degrees is 720.
        painter.drawPie(circle, qRound(start * 16), qRound(step * 16));
    }
    painter.setBrush(QColor(20, 30, 80));
    painter.drawEllipse(area.center(), radius / 7, radius / 7);
}

QImage Artwork(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient blue(0, 0, 0, height);
    blue.setColorAt(0, QColor(40, 90, 190));
    blue.setColorAt(1, QColor(10, 40, 120));
    // A new QImage holds undefined pixels until this fill covers them. Both colours are opaque,
    // which suits the all-zero mask IconDib writes.
    painter.fillRect(image.rect(), blue);
    DrawDisc(painter, QRectF(image.rect()));
    return image;
}

void Append16(QByteArray& bytes, quint16 value) {
    value = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&value), 2);
}

void Append32(QByteArray& bytes, quint32 value) {
    value = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&value), 4);
}

// One icon image as a Windows DIB: header (height doubled for the mask), palette for 8 bits,
// pixels bottom-up, then the all-opaque AND mask.
QByteArray IconDib(const QImage& source, int bitsPerPixel) {
    const int size = source.width();
    QByteArray dib;
    Append32(dib, 40);
    Append32(dib, size);
    Append32(dib, size * 2);
    Append16(dib, 1);
    Append16(dib, bitsPerPixel);
    // The fields so far take 16 bytes; these 24 bring the header to the 40 it declares.
    for (int field = 0; field < 6; ++field) {
        Append32(dib, 0);
    }
    if (bitsPerPixel == 8) {
        const QImage indexed = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QList<QRgb> palette = indexed.colorTable();
        // The conversion may give fewer colours, but a zero colour count in the header means 256
        // entries, so the pixels must start after that many.
        palette.resize(256);
        for (const QRgb colour : palette) {
            dib.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour))).append('\0');
        }
        for (int y = size - 1; y >= 0; --y) {
            dib.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), size);
            // Rows are padded to a multiple of 4 bytes: by nothing at 16, 24, 32 or 48 pixels, by
            // 2 at 18.
            dib.append(QByteArray((4 - size % 4) % 4, '\0'));
        }
    } else {
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        for (int y = size - 1; y >= 0; --y) {
            for (int x = 0; x < size; ++x) {
                // Written low byte first, 0xAARRGGBB gives the blue, green, red, alpha order of a
                // DIB.
                Append32(dib, argb.pixel(x, y));
            }
        }
    }
    // One bit per pixel, rounded up to 32 bits: 24 pixels take 4 bytes a row, 48 take 8.
    const int maskRowBytes = ((size + 31) / 32) * 4;
    dib.append(QByteArray(maskRowBytes * size, '\0'));
    return dib;
}

QByteArray IcoFile(const QList<QImage>& images) {
    QList<QByteArray> dibs;
    QList<int> depths;
    for (const QImage& image : images) {
        for (const int bits : {8, 32}) {
            dibs << IconDib(image, bits);
            depths << bits;
        }
    }
    QByteArray ico;
    Append16(ico, 0);
    Append16(ico, 1);
    Append16(ico, quint16(dibs.size()));
    // The image data follows a 6-byte header and one 16-byte entry per DIB: 6 + 16 * 8 = 134 for
    // four images at two depths.
    quint32 offset = 6 + 16 * dibs.size();
    for (int index = 0; index < dibs.size(); ++index) {
        // Each image gave two DIBs in a row, so entries 0 and 1 belong to image 0. Another depth
        // in the loop above would need another divisor.
        const int size = images[index / 2].width();
        ico.append(char(size)).append(char(size)).append('\0').append('\0');
        Append16(ico, 1);
        Append16(ico, quint16(depths[index]));
        Append32(ico, quint32(dibs[index].size()));
        Append32(ico, offset);
        offset += dibs[index].size();
    }
    for (const QByteArray& dib : dibs) {
        ico.append(dib);
    }
    return ico;
}

} // namespace

// The window's title bar and the taskbar use icons up to this size.
constexpr int kLargestIcoSize = 48;

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fendrel_artwork RESOURCES_FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("icons"));
    Artwork(107, 91).convertToFormat(QImage::Format_RGB888).save(folder.filePath(QStringLiteral("banner.bmp")));
    QList<QImage> icons;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage icon = Artwork(size, size);
        icon.save(folder.filePath(QStringLiteral("icons/fendrel-%1.png").arg(size)));
        if (size <= kLargestIcoSize) {
            icons << icon;
        }
    }
    QFile ico(folder.filePath(QStringLiteral("fendrel.ico")));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(IcoFile(icons)) < 0) {
        std::fputs("fendrel_artwork: cannot write fendrel.ico\n", stderr);
        return 1;
    }
    return 0;
}
