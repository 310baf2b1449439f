#pragma once

#include "FrameDecoder.h"

#include <QByteArray>
#include <vector>

struct WebPAnimDecoder;

// Decodes animated WebP pictures through libwebp's animation decoder (its demux API), which
// composes every frame on the canvas as browsers do (offsets, alpha blending, disposal to
// transparent). Frames come out as the canvas's 24-bit rows: laid over the background colour by
// their opacity when one is set, else the colour channels as stored (fully transparent pixels are
// black). The file is held whole, as the demuxer reads from memory, with the canvas of the frame
// shown and the one before it; frame n is reached by composing the frames up to it, so memory does
// not grow with the number of frames. Still WebP pictures are left to Qt's reader.
class WebpAnimationDecoder : public FrameDecoder
{
public:
    WebpAnimationDecoder();
    ~WebpAnimationDecoder() override;

    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return false; }
    qint64 HeldBytes() const override;

    int FrameCount() const override { return int(m_frames.size()); }
    int LoopCount() const override { return m_loops; }
    AnimationFrame Frame(int index) const override;
    int SelectFrame(int index) override;

    // True when the file's first bytes (at least 21) are those of an animated WebP picture.
    static bool Recognizes(const QByteArray &head);

private:
    void Close();
    bool ComposeUpTo(int index);

    QByteArray m_data;
    WebPAnimDecoder *m_decoder = nullptr;
    std::vector<AnimationFrame> m_frames;
    int m_loops = 0;
    int m_composed = -1;                     // the frame m_canvas shows
    const unsigned char *m_canvas = nullptr; // RGBA, the decoder's
    int m_next = 0;                          // the next row to hand out
};
