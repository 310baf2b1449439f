#pragma once

#include "FrameDecoder.h"

#include <QFile>
#include <array>
#include <memory>
#include <vector>

struct GifFileType;

// Decodes GIF pictures through giflib, composed on the logical screen as browsers compose them:
// each frame at its offset (clipped to the screen), through its local colour table or else the
// global one, interlaced or not, its transparent colour showing what lies below. What no frame
// covers, and what a transparent pixel leaves uncovered, is the background: the background
// colour when one is set, else the screen's background colour from the global colour table
// (black without one). Open() reads the screen and walks the file's blocks once without decoding
// them, to count the frames and their delays; damage found there (a file cut short, a broken
// block) fails the first ReadRows unless damaged pictures are kept. The first frame, when not
// interlaced, is decoded a line at a time into the rows asked for, so memory does not grow with
// the picture; an interlaced first frame and every later frame are composed on one canvas of
// 24-bit pixels.
class GifRowDecoder : public FrameDecoder
{
public:
    GifRowDecoder();
    ~GifRowDecoder() override;

    int Open(const QString &path) override;
    int ReadRows(uchar *rgb, int rows) override;
    bool Streams() const override { return !m_canvasMode; }
    qint64 HeldBytes() const override { return qint64(m_canvas.size() + m_saved.size()); }

    int FrameCount() const override { return std::max<int>(int(m_frames.size()), 1); }
    int LoopCount() const override { return m_loops; }
    AnimationFrame Frame(int index) const override;
    int SelectFrame(int index) override;

    // True when the file's first bytes are a GIF's.
    static bool Recognizes(const QByteArray &head);

private:
    struct FrameRecord
    {
        AnimationFrame frame;
        int transparent = -1; // the transparent colour index, -1 for none
        bool interlaced = false;
    };
    struct GifCloser
    {
        void operator()(GifFileType *gif) const;
    };
    using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

    static int ReadFile(GifFileType *gif, unsigned char *bytes, int count);
    GifHandle OpenGif(int *error);
    bool Scan();
    bool Restart();
    int NextImage();
    bool ReportScanDamage();
    bool ReportBadIndexes();
    bool GifFailed(int error);
    bool LoadColours();
    bool SkipImage();
    void FillBackground(uchar *rgb, int pixels) const;
    void DrawLine(const unsigned char *line, uchar *canvasRow);
    bool DrawFrame();
    std::array<int, 4> ClippedArea(int index) const;
    void Dispose(int index);
    void SaveArea(int index);
    bool ComposeUpTo(int index);
    bool StreamRow(uchar *rgb);

    QFile m_file;
    GifHandle m_gif;
    std::vector<FrameRecord> m_frames;
    int m_loops = 1;
    std::array<uchar, 3> m_backgroundRgb{};
    QString m_scanDamage; // the reason, when walking the file's blocks found damage
    bool m_scanReported = false;
    bool m_broken = false; // decoding met damage that was kept: nothing more is read

    // The frame being drawn: its colours (R, G, B) and number of colours.
    std::vector<std::array<uchar, 3>> m_colours;
    std::vector<unsigned char> m_line;
    int m_transparent = -1;
    bool m_badIndex = false;

    // Frame 0 read a line at a time into the rows handed out.
    bool m_imageStarted = false;
    int m_frameRowsRead = 0;
    // Frames composed on a canvas.
    bool m_canvasMode = false;
    int m_composed = -1; // the frame the canvas shows
    std::vector<uchar> m_canvas;
    std::vector<uchar> m_saved; // a Previous frame's area as it was before the frame
    int m_savedFor = -1;        // the frame m_saved belongs to
    int m_next = 0;             // the next row to hand out
};
