#include "BackgroundColour.h"

#include "GuiReaders.h"

#include <QRegularExpression>

BackgroundColour BackgroundColour::FromName(const QString &name)
{
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{3}|[0-9A-Fa-f]{6})$"));
    static const QRegularExpression word(QStringLiteral("^[A-Za-z]+$"));
    if (hex.match(name).hasMatch()) {
        const uint value = QStringView(name).mid(1).toUInt(nullptr, 16);
        if (name.size() == 4) // each digit doubled: #abc is #aabbcc
            return BackgroundColour(int((value >> 8) & 0xf) * 17, int((value >> 4) & 0xf) * 17,
                                    int(value & 0xf) * 17);
        return BackgroundColour(int(value >> 16), int((value >> 8) & 0xff), int(value & 0xff));
    }
    // Only plain names are asked of Qt, which also takes forms CSS does not (#rrrgggbbb).
    if (!word.match(name).hasMatch())
        return {};
    GuiReaders *readers = GuiReaders::Get();
    return readers ? readers->ColourNamed(name) : BackgroundColour();
}
