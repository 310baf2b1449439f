// Decodes every frame of a picture, each composed over the ones before, row by row through the
// picture source as a conversion takes them, and throws the rows away: what converting every
// frame costs before any formatting or writing. Prints the frames and rows decoded.
#include "PictureSource.h"

#include <QString>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_frames PICTURE\n");
        return 2;
    }
    PictureSource source;
    if (!source.Open(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "decode_frames: %s\n", qPrintable(source.ErrorString()));
        return 1;
    }
    unsigned sum = 0;
    qint64 rows = 0;
    for (int frame = 0; frame < source.FrameCount(); ++frame) {
        if (!source.SelectFrame(frame))
            return 1;
        for (int y = 0; y < source.Height(); ++y, ++rows) {
            const uchar *row = source.NextRow();
            if (!row)
                return 1;
            sum += row[0];
        }
    }
    std::printf("%d frames, %lld rows (%u)\n", source.FrameCount(), static_cast<long long>(rows), sum);
    return 0;
}
