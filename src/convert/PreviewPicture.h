#pragma once

#include "ConversionSettings.h"
#include "DecodeError.h"
#include "DecodeOptions.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <memory>

// The picture a preview shows: decoded once into 24-bit R, G, B pixels (resized to the settings'
// output width, if one is given, as a conversion resizes it) and kept with the conversion settings,
// so that any window of rows and columns is formatted on demand, exactly as those elements stand in
// the whole conversion. Text mode comes wrapped in the preview's 10-pixel preformatted block.
//
// Open() may run on any thread; the formatting functions are const and may be called from any one
// thread once Open() has returned.
class PreviewPicture
{
public:
    // Settings as the main dialog holds them: fill and font size count in mode 0 only, an empty or
    // refused fill keeps "0".
    explicit PreviewPicture(const ConversionSettings &settings);

    // Decodes the picture, resized to the output size; 1 on success, else 0 and Error() says why. Stops
    // early (0) when cancel turns true.
    int Open(const QString &path, const std::atomic_bool *cancel = nullptr);
    const DecodeError &Error() const { return m_error; }
    QString ErrorString() const { return m_error.text; }
    DecodeFailure Failure() const { return m_error.kind; }
    // The memory budget of the decoders (DecodeOptions::memoryBudget); the machine's unless set.
    void SetMemoryBudget(qint64 bytes) { m_decoding.memoryBudget = bytes; }

    // Elements per row and rows: the output size, the picture's size when no width is given.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Mode() const { return m_mode; }

    // The preview's HTML for rows [firstRow, firstRow + rowCount) and columns [firstColumn,
    // firstColumn + columnCount), clipped to the picture: header, rows and footer of the mode.
    QByteArray Html(int firstRow, int rowCount, int firstColumn, int columnCount) const;
    // The R, G, B bytes of the same window, row after row: in table mode every element is a box of
    // exactly its pixel's colour, so a view may paint the pixels instead of laying out cells.
    QByteArray Rgb(int firstRow, int rowCount, int firstColumn, int columnCount) const;
    // The whole picture's preview HTML.
    QByteArray Html() const { return Html(0, m_height, 0, m_width); }
    // The same markup for a black picture of rows x columns, for measuring the layout.
    QByteArray SampleHtml(int rows, int columns) const;

    // The whole preview HTML of a picture file in one call; 1, or 0 when it is not a picture.
    static int BuildHtml(const QString &path, const ConversionSettings &settings, QByteArray &html);

    // Whether a decoded picture of width x height (3 bytes a pixel) fits in availableBytes; when it
    // does not, reason says how much it needs and how much there is.
    static int FitsInMemory(qint64 width, qint64 height, qint64 availableBytes, QString &reason);
    // The same against the decoders' memory budget, and never more than MaxPixelBytes.
    static int FitsInMemory(qint64 width, qint64 height, QString &reason);

    // The most pixel memory a preview holds (about 350 megapixels): the pixels stay while the window
    // is open, and a few hundred bytes of header may declare billions of them.
    static constexpr qint64 MaxPixelBytes = qint64(1) << 30;

private:
    QByteArray Format(const uchar *pixels, qsizetype stride, int rows, int columns) const;
    void Fail(DecodeFailure failure, const QString &text = QString());

    int m_mode;
    QByteArray m_fill;
    int m_fontSize;
    OutputSize m_sizeRule;
    DecodeOptions m_decoding; // the settings' pixel limit and the memory budget
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<uchar[]> m_pixels;
    DecodeError m_error;
};
