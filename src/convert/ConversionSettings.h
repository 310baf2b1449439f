#pragma once

#include "OutputMode.h"
#include "OutputSize.h"
#include "PictureSource.h"

#include <QByteArray>
#include <QSize>
#include <QString>

class CPictureConverter;

// The choices a conversion is made with, as the window and the command line collect them, and the
// one place that hands them to a converter.
class ConversionSettings
{
public:
    // Which modes the fill and font size are given to. They only change the output of the
    // coloured-character mode; the batch hands them over in every mode.
    enum class Scope
    {
        TextModeOnly,
        EveryMode,
    };

    ConversionSettings() = default;
    ConversionSettings(int outputMode, const QByteArray &fillUtf8, int size)
        : mode(outputMode), fill(fillUtf8), fontSize(size)
    {
    }
    ConversionSettings(int outputMode, const QString &fillText, int size)
        : ConversionSettings(outputMode, fillText.toUtf8(), size)
    {
    }

    // Sets the mode and the pixel limit, and the fill and font size where scope says. Returns 0
    // when the fill was refused (empty or not UTF-8; the converter then keeps its fill), else 1.
    // An output width is handed over as a rule, which the converter applies to each picture's size.
    int ApplyTo(CPictureConverter &converter, Scope scope = Scope::TextModeOnly) const;

    // The output width as a size rule: that many elements per row, the rows in proportion with
    // the mode's cell aspect, never larger than the picture; one element per pixel when 0.
    OutputSize SizeRule() const;
    // Elements per row and rows of the output for a picture of pictureSize.
    QSize OutputSizeFor(QSize pictureSize) const { return SizeRule().For(pictureSize); }

    // The pixel limit a text gives: a positive number, or "none" for no limit (0); -1 when the
    // text is neither. The window takes it from TAVOLINE_MAX_PIXELS.
    static qint64 ParseMaxPixels(const QString &text);
    // TAVOLINE_MAX_PIXELS when it is set and valid, else PictureSource::DefaultMaxPixels.
    static qint64 MaxPixelsFromEnvironment();

    int mode = HtmlText;
    QByteArray fill = QByteArrayLiteral("0"); // UTF-8, as typed
    int fontSize = 10;
    int outputWidth = 0;                                // elements per row; 0: one element per pixel
    qint64 maxPixels = PictureSource::DefaultMaxPixels; // 0: no limit
    int frames = 1; // of an animation: 1 the first, -1 all, n frame n (CPictureConverter::SetFrames)
};
