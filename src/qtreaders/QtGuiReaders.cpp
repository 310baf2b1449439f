/*
 * Hands out Qt-based row decoders and background colours from Qt colour names, through one shared
 * instance.
 */
#include "QtGuiReaders.h"

#include "QtRowDecoder.h"

#include <QColor>

std::unique_ptr<RowDecoder> QtGuiReaders::QtDecoder(bool applyOrientation)
{
    return std::make_unique<QtRowDecoder>(applyOrientation);
}

BackgroundColour QtGuiReaders::ColourNamed(const QString &name)
{
    // An unknown name gives a default-constructed colour.
    if (!QColor::isValidColorName(name))
        return {};
    const QColor colour = QColor::fromString(name);
    return BackgroundColour(colour.red(), colour.green(), colour.blue());
}

QtGuiReaders *QtGuiReaders::Instance()
{
    // Built on the first call and shared by every later one.
    static QtGuiReaders readers;
    return &readers;
}
