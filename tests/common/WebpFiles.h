#pragma once

#include <QByteArray>
#include <vector>
#include <webp/encode.h>
#include <webp/mux.h>

// Small animated WebP files put together frame by frame with libwebp's mux API, every frame a
// lossless picture, for the decoders' tests: each frame's place, delay, disposal and blending are
// what the test says (the animation encoder would choose its own).
namespace WebpFiles {

struct Frame
{
    int x = 0; // even, as WebP stores offsets halved
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height pixels of R, G, B, opacity
    int durationMs = 100;
    bool disposeToBackground = false;
    bool blend = true;
};

struct Animation
{
    int width = 0;
    int height = 0;
    int loops = 0; // 0: for ever
    std::vector<Frame> frames;
};

// The file, or empty when libwebp refuses what it is given.
inline QByteArray Make(const Animation &animation)
{
    WebPMux *mux = WebPMuxNew();
    if (!mux)
        return {};
    bool ok = WebPMuxSetCanvasSize(mux, animation.width, animation.height) == WEBP_MUX_OK;
    WebPMuxAnimParams params{0xffffffff, animation.loops};
    ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
    for (const Frame &frame : animation.frames) {
        if (!ok)
            break;
        // Exact: the colour under a transparent pixel is kept, as the test wrote it.
        WebPConfig config;
        WebPPicture picture;
        ok = WebPConfigInit(&config) && WebPPictureInit(&picture);
        if (!ok)
            break;
        config.lossless = 1;
        config.exact = 1;
        picture.use_argb = 1;
        picture.width = frame.width;
        picture.height = frame.height;
        WebPMemoryWriter writer;
        WebPMemoryWriterInit(&writer);
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        ok = WebPPictureImportRGBA(&picture, frame.rgba.data(), frame.width * 4) &&
             WebPEncode(&config, &picture);
        WebPPictureFree(&picture);
        WebPMuxFrameInfo info{};
        info.bitstream = {writer.mem, writer.size};
        info.x_offset = frame.x;
        info.y_offset = frame.y;
        info.duration = frame.durationMs;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = frame.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        info.blend_method = frame.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        ok = ok && WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK;
        WebPMemoryWriterClear(&writer);
    }
    WebPData out{};
    ok = ok && WebPMuxAssemble(mux, &out) == WEBP_MUX_OK;
    QByteArray bytes =
        ok ? QByteArray(reinterpret_cast<const char *>(out.bytes), qsizetype(out.size)) : QByteArray();
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return bytes;
}

} // namespace WebpFiles
