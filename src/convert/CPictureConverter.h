#pragma once

#include "AnsiStyle.h"
#include "DecodeError.h"
#include "DecodeOptions.h"
#include "OutputMode.h"
#include "OutputSize.h"
#include "PageWrapper.h"
#include "PictureSource.h"
#include "RowFormatter.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class AreaScaler;
class PictureSource;
class OutputSink;
class TextFormatter;

// Turns one picture into a text picture, one output element per pixel unless an output size is
// set. Holds the settings (fill character, font size, mode, size, page) and writes to a file, a
// descriptor or a byte string (UTF-8), every mode through the same loop and formatter interface. One object
// is used by one thread; separate objects may convert at the same time.
class CPictureConverter
{
public:
    CPictureConverter();
    // Same defaults, then test-loads the picture: IsLoaded() tells the result, and Path() is the
    // picture on success, empty on failure.
    explicit CPictureConverter(const QString &picturePath);

    int SetFontSize(int size);
    int SetMode(int mode);
    // Takes the first character of UTF-8 text as the fill. Empty text or text that is not valid
    // UTF-8 is refused (0) and the previous fill is kept.
    int SetFillFromText(const QByteArray &utf8);
    int SetFillFromText(const QString &text) { return SetFillFromText(text.toUtf8()); }
    int SetFillFromText(const char *utf8) { return SetFillFromText(QByteArray(utf8)); }
    // Elements per row and rows of the output; the picture is resized by area averaging
    // (AreaScaler). 0 x 0, the default, is one element per pixel. Refuses (0) a negative size or
    // only one side given.
    int SetOutputSize(int width, int height);
    // The factor (8, 4, 2 or 1) a picture of source size may be decoded smaller by for an output
    // of output size: the largest that leaves every element at least that many pixels each way.
    static int DecodeScaleFor(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);
    // The output size as a rule applied to each picture's own size when it is opened
    // (OutputSize::For, with the cell aspect of the converter's mode unless the rule gives one).
    // A size set with SetOutputSize comes first; a default-made rule is one element per pixel.
    void SetOutputSizeRule(const OutputSize &rule) { m_sizeRule = rule; }
    // Elements per row and rows of the output for a picture of pictureWidth x pictureHeight.
    QSize OutputSizeFor(int pictureWidth, int pictureHeight) const;
    // Wraps HTML output into a complete page; a default-made wrapper leaves the bare fragment.
    void SetPage(const PageWrapper &page) { m_page = page; }
    // Txt mode: dense ramp characters for light pixels (for dark backgrounds).
    void SetInvertedRamp(bool on) { m_invertedRamp = on; }
    // The style of the Ansi mode's lines (AnsiFormatter). Its symbols matched to shapes draw txt
    // mode too, in black and white; in html mode, Symbols::Ascii matches each element's character
    // (HtmlShapeFormatter) and the other symbols leave the fill.
    void SetAnsiStyle(const AnsiStyle &style) { m_ansi = style; }
    // How pictures are decoded (DecodeOptions: cancel flag, memory budget, background,
    // damage, pixel limit, orientation), handed as they are to the picture source. By default a
    // picture is turned upright as its orientation tag says, its colour channels are taken as
    // stored whatever the opacity, a damaged one fails with "damaged picture: <reason>" and one
    // of more than PictureSource::DefaultMaxPixels fails before anything is decoded.
    void SetDecodeOptions(const DecodeOptions &options) { m_decoding = options; }
    const DecodeOptions &Decoding() const { return m_decoding; }

    // Which frames of an animation are converted: FirstFrame (the default, and a still picture's
    // only one), AllFrames (one after another: html and table play them with CSS, txt parts them
    // with a line holding a form feed, Ansi mode draws each over the one before), or frame n from
    // 1, composed over the frames before it.
    static constexpr int FirstFrame = 1;
    static constexpr int AllFrames = -1;
    // Refuses (0) a number below 1 other than AllFrames.
    int SetFrames(int frames);
    int Frames() const { return m_frames; }

    int IsLoaded() const { return m_loaded; }
    QString Path() const { return m_path; }
    QByteArray Fill() const { return m_fill; }
    int FontSize() const { return m_fontSize; }
    int Mode() const { return m_mode; }

    // The exact byte count of the output of a picture of pictureWidth x pictureHeight with the
    // current settings, with lineEnd ending every line ("\r\n" for files, "\n" for strings); only
    // the most it can be when the mode's lines differ in length (see HasFixedSize).
    qint64 OutputBytes(int pictureWidth, int pictureHeight, const QByteArray &lineEnd) const;
    // The byte count of picturePath's output, made and counted but kept nowhere: the terminal
    // style's lines differ in length. -1 when the picture cannot be converted.
    qint64 MeasureOutput(const QString &picturePath, const QByteArray &lineEnd);
    // Whether OutputBytes() can tell the size without converting: not for the terminal's lines,
    // nor for every frame of an animation.
    bool HasFixedSize() const;
    // Bytes of the last successful conversion's output.
    qint64 BytesWritten() const { return m_written; }

    // Converts picturePath into outputPath (CR LF line ends; line feeds into a device, FIFO,
    // socket or standard output, see FileSink). A file's output appears only complete:
    // it is written to a temporary file beside it and renamed over the name at the end, so a
    // failure leaves no file and an earlier output untouched. Returns 1 or 0.
    int ConvertToFile(const QString &picturePath, const QString &outputPath);
    // Converts the picture of Path() into out (bare line feeds); sets IsLoaded() to the result.
    // An output that would not fit in the available memory fails before decoding.
    int ConvertToString(QByteArray &out);
    // Converts picturePath into the open descriptor fd (bare line feeds) through a bounded
    // buffer, as the picture is decoded; name is what error messages call the descriptor. A
    // stream cannot be taken back: after a failure what was written stays. Returns 1 or 0.
    int ConvertToStream(const QString &picturePath, int fd, const QString &name);

    // A player's frames: opens picturePath and keeps it open, so that RenderFrame can make its
    // frames one by one, each composed on the one before; 1, or 0 with ErrorString(). Memory does
    // not grow with the number of frames.
    int OpenFrames(const QString &picturePath);
    // The picture OpenFrames opened (its frames, delays and loop count); null before.
    const PictureSource *HeldPicture() const { return m_held.get(); }
    // Frame index's output (line feeds) into out, replacing what it held; 1, or 0 with
    // ErrorString().
    int RenderFrame(int index, QByteArray &out);
    // Lines of the output of source's picture (as the mode's formatter makes them).
    int OutputLines(const PictureSource &source) const;
    // How long each frame of source is shown, as browsers play it.
    static std::vector<int> ShownDelays(const PictureSource &source);

    // When the flag turns true, a running conversion stops at the next row and fails (0),
    // leaving no output file; a decode in progress stops too. The flag must outlive the conversions that
    // watch it.
    // The same as the decode options' cancel flag.
    void SetCancelFlag(const std::atomic_bool *cancel) { m_decoding.cancel = cancel; }
    // When set, a running conversion stores how many picture rows it has formatted so far (in
    // terminal mode, how many lines), so another thread can show its progress. The counter must
    // outlive the conversions.
    void SetProgressCounter(std::atomic<int> *rowsDone) { m_rowsDone = rowsDone; }
    // Why the last conversion failed: its kind (Unwritable for the output), which fronts choose
    // their words by, and the text in English; no failure after a success.
    const DecodeError &Error() const { return m_error; }
    QString ErrorString() const { return m_error.text; }
    DecodeFailure Failure() const { return m_error.kind; }
    // After a successful conversion of a damaged picture kept (DecodeOptions::keepDamaged): the
    // damage; else empty.
    QString Warning() const { return m_warning; }

    // The 16-step brightness ramp of Txt mode, darkest first; the last character is a space.
    static constexpr const auto &ShadeRamp = RowFormatter::ShadeRamp;

private:
    // Whether each element is matched to its cell's shape, from SymbolSet::Columns x
    // SymbolSet::Rows samples.
    bool IsMatched() const;
    // A decoding failure of that kind, with its usual text unless another is given; false.
    bool Fail(DecodeFailure failure, const QString &text = QString());
    // No row came from the source: cancelled, or the source's own failure; false.
    bool FailFromSource(const PictureSource &source);
    // The sink could not take the output; false.
    bool SinkFailed(const OutputSink &sink);
    int Open(PictureSource &source, const QString &picturePath);
    // The mode is checked before anything is opened: an unknown mode creates no output at all.
    int OpenWithValidMode(PictureSource &source, const QString &picturePath);
    // The one conversion: Write, and the one way out of a failure, which takes the sink's output
    // back.
    int Convert(PictureSource &source, OutputSink &sink, qint64 maxBytes = -1);
    // Header, every line and footer into the sink; false, with the failure, at the first that
    // cannot be made or written. maxBytes, when not -1, is the most the output may take.
    // With allFrames, every frame of an animation, one after another (see SetFrames).
    bool Write(PictureSource &source, OutputSink &sink, qint64 maxBytes, bool allFrames);
    // The formatter of the mode for rows of width pixels (height rows).
    // onePerPixel: html's matched shapes are made from one pixel per element (HtmlShapeFormatter).
    std::unique_ptr<TextFormatter> MakeFormatter(int width, int height, const QByteArray &lineEnd,
                                                 bool onePerPixel = false) const;
    // The area scaler to the output size when one is set, after asking the source to decode as
    // small as that allows. With samples of more than one per element (shapes matched in each
    // terminal cell), to the output size times those, always.
    void PrepareScaler(PictureSource &source, std::optional<AreaScaler> &scaler, int sampleColumns = 1,
                       int sampleRows = 1) const;

    QByteArray m_fill = QByteArrayLiteral("0");
    int m_fontSize = 10;
    int m_mode = HtmlText;
    QString m_path;
    int m_loaded = 1;
    std::atomic<int> *m_rowsDone = nullptr;
    DecodeOptions m_decoding;
    DecodeError m_error;
    QString m_warning;
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    OutputSize m_sizeRule;
    PageWrapper m_page;
    AnsiStyle m_ansi;
    int m_frames = FirstFrame;
    std::unique_ptr<PictureSource> m_held; // OpenFrames' picture
    bool m_invertedRamp = false;
    qint64 m_written = 0;
};
