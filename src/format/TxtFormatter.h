#pragma once

#include "RowFormatter.h"

// Txt: every pixel one character of the brightness ramp (ShadeRamp) by its grey, (30 R + 59 G +
// 11 B) / 100; no header or footer.
class TxtFormatter : public RowFormatter
{
public:
    TxtFormatter(const QByteArray &lineEnd, int width, int height, qsizetype blockBytes = DefaultBlockBytes);

    // The ramp turned round: dense characters for light pixels.
    void SetInvertedRamp(bool on);
    void FormatRow(int slot, const uchar *rgb) override;

private:
    static Layout LayoutFor(const QByteArray &lineEnd);

    const char *m_ramp; // ramp character by weighted sum
};
