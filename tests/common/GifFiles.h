#pragma once

#include <QByteArray>
#include <gif_lib.h>
#include <vector>

// Small GIF files written with giflib's encoder, for the decoder's tests.
namespace GifFiles {

struct Frame
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // Colour indexes, width * height, in the order they are stored (pass order when interlaced).
    std::vector<GifPixelType> indexes;
    std::vector<GifColorType> local; // empty: the global table
    bool interlaced = false;
    int transparent = NO_TRANSPARENT_COLOR;
    int disposal = DISPOSAL_UNSPECIFIED;
    int delay = 0;        // hundredths of a second
    bool control = false; // write a graphic control block even without the above
};

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<GifColorType> global; // empty: no global table
    int background = 0;
    int loops = -1; // -1: no NETSCAPE2.0 block
    std::vector<Frame> frames;
};

inline int Append(GifFileType *gif, const GifByteType *bytes, int count)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), count);
    return count;
}

// The file, or empty when giflib refuses what it is given.
inline QByteArray Make(const Picture &picture)
{
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, &Append, &error);
    if (!gif)
        return {};
    EGifSetGifVersion(gif, true);
    bool ok = true;
    ColorMapObject *global = nullptr;
    if (!picture.global.empty())
        global = GifMakeMapObject(int(picture.global.size()), picture.global.data());
    ok = EGifPutScreenDesc(gif, picture.width, picture.height, 8, picture.background, global) == GIF_OK;
    GifFreeMapObject(global);
    if (ok && picture.loops >= 0) {
        const GifByteType loops[3] = {1, GifByteType(picture.loops & 255), GifByteType(picture.loops >> 8)};
        ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
             EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
             EGifPutExtensionBlock(gif, 3, loops) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    }
    for (const Frame &frame : picture.frames) {
        if (!ok)
            break;
        if (frame.control || frame.transparent != NO_TRANSPARENT_COLOR || frame.disposal || frame.delay) {
            GraphicsControlBlock block{frame.disposal, false, frame.delay, frame.transparent};
            GifByteType bytes[4];
            const size_t length = EGifGCBToExtension(&block, bytes);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), bytes) == GIF_OK;
        }
        ColorMapObject *local = nullptr;
        if (!frame.local.empty())
            local = GifMakeMapObject(int(frame.local.size()), frame.local.data());
        ok = ok && EGifPutImageDesc(gif, frame.x, frame.y, frame.width, frame.height, frame.interlaced,
                                    local) == GIF_OK;
        GifFreeMapObject(local);
        std::vector<GifPixelType> line;
        for (int row = 0; ok && row < frame.height; ++row) {
            line.assign(frame.indexes.begin() + row * frame.width,
                        frame.indexes.begin() + (row + 1) * frame.width);
            ok = EGifPutLine(gif, line.data(), frame.width) == GIF_OK;
        }
    }
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        return {};
    return out;
}

} // namespace GifFiles
