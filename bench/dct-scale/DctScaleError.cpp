// How far thumbnails made from libjpeg's DCT-scaled decode are from the same thumbnails made by
// averaging the full decode: the largest difference of one channel of one element, and the
// share of elements that differ at all, per picture and output width.
// Usage: dct_scale_error WIDTH[,WIDTH...] PICTURE.jpg...
#include "AreaScaler.h"
#include "CPictureConverter.h"
#include "PictureSource.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The output's pixels, rows one after another; empty when the picture does not decode.
std::vector<uchar> Thumbnail(const QString &path, int width, int height, int factor)
{
    PictureSource source;
    if (!source.Open(path))
        return {};
    const int pictureWidth = source.Width();
    const int pictureHeight = source.Height();
    if (factor > 1 && source.ScaleDown(factor) != factor)
        return {};
    AreaScaler scaler(source, pictureWidth, pictureHeight, factor, width, height);
    std::vector<uchar> pixels;
    for (int y = 0; y < height; ++y) {
        const uchar *row = scaler.NextRow();
        if (!row)
            return {};
        pixels.insert(pixels.end(), row, row + size_t(width) * 3);
    }
    return pixels;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: dct_scale_error WIDTH[,WIDTH...] PICTURE.jpg...\n");
        return 2;
    }
    int worst = 0;
    for (const QString &path : arguments.mid(2)) {
        PictureSource probe;
        if (!probe.Open(path)) {
            std::fprintf(stderr, "%s: not a picture\n", qPrintable(path));
            return 1;
        }
        const int pictureWidth = probe.Width();
        const int pictureHeight = probe.Height();
        probe.Close();
        for (const QString &text : arguments.at(1).split(u',')) {
            const int width = text.toInt();
            // Square elements, the height keeping the picture's aspect.
            const int height = std::max(1, int(double(pictureHeight) * width / pictureWidth + 0.5));
            const int factor = CPictureConverter::DecodeScaleFor(pictureWidth, pictureHeight, width, height);
            if (factor == 1)
                continue;
            const std::vector<uchar> full = Thumbnail(path, width, height, 1);
            const std::vector<uchar> scaled = Thumbnail(path, width, height, factor);
            if (full.empty() || full.size() != scaled.size()) {
                std::fprintf(stderr, "%s: cannot decode\n", qPrintable(path));
                return 1;
            }
            int largest = 0;
            qint64 differing = 0;
            qint64 sum = 0;
            for (size_t i = 0; i < full.size(); ++i) {
                const int d = std::abs(int(full[i]) - int(scaled[i]));
                largest = std::max(largest, d);
                differing += d > 0;
                sum += d;
            }
            worst = std::max(worst, largest);
            std::printf("%s %dx%d -> %dx%d at 1/%d: largest difference %d, mean %.2f, %.1f%% of channels "
                        "differ\n",
                        qPrintable(path), pictureWidth, pictureHeight, width, height, factor, largest,
                        double(sum) / double(full.size()), 100.0 * double(differing) / double(full.size()));
        }
    }
    std::printf("largest difference over all: %d\n", worst);
    return 0;
}
