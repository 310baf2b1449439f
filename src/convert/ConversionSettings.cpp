/*
 * Hands the collected choices to a converter, and turns a pixel-limit text into a number. A text
 * that is neither a positive number nor "none" falls back to the picture source's default limit.
 */
#include "ConversionSettings.h"

#include "CPictureConverter.h"

int ConversionSettings::ApplyTo(CPictureConverter &converter, Scope scope) const
{
    int result = 1;
    // With TextModeOnly, the fill and font size are handed over only in HtmlText mode, so result
    // stays 1 in other modes.
    if (scope == Scope::EveryMode || mode == HtmlText) {
        converter.SetFontSize(fontSize);
        result = converter.SetFillFromText(fill);
    }
    converter.SetMode(mode);
    converter.SetOutputSizeRule(SizeRule());
    converter.SetFrames(frames);
    // Only the pixel limit is replaced; the converter's other decode options, such as its cancel
    // flag, are kept.
    DecodeOptions decoding = converter.Decoding();
    decoding.maxPixels = maxPixels;
    converter.SetDecodeOptions(decoding);
    return result;
}

OutputSize ConversionSettings::SizeRule() const
{
    OutputSize rule;
    rule.width = qMax(outputWidth, 0);
    rule.mode = mode;
    return rule;
}

qint64 ConversionSettings::ParseMaxPixels(const QString &text)
{
    if (text == QStringLiteral("none"))
        return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= 1 ? value : -1;
}

qint64 ConversionSettings::MaxPixelsFromEnvironment()
{
    const qint64 limit = ParseMaxPixels(qEnvironmentVariable("TAVOLINE_MAX_PIXELS"));
    return limit >= 0 ? limit : PictureSource::DefaultMaxPixels;
}
