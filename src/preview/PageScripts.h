#pragma once

#include "PageGeometry.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

// The host's scripts that build and read the virtualised page, kept as .js resources, and the
// page's element ids. Every function returns a whole program for runJavaScript() in the host's
// world: a script of scripts/ called with the ids and its arguments.
class PageScripts
{
public:
    // The kind of element the measuring script reads.
    enum class Elements
    {
        Characters, // one font element a character
        Cells,      // one td element a cell
        Text,       // the characters of one text, rows ended by a line break
    };

    // The page: a spacer that gives the whole page's scroll size and the window that holds the
    // rows in view. Both are placed against the page's top-left corner, where the whole page's
    // coordinates start.
    static QByteArray Skeleton();
    // The id of the element that holds the segment with that key.
    static QByteArray SegmentId(qint64 key);

    // The measuring script's answer; empty starts when the page is gone or not ours any more.
    static QString Measure(Elements elements, int columns, int rows, int step, const QByteArray &sample,
                           const QByteArray &one);
    static PageGeometry::Measurement ReadMeasure(const QVariant &result);
    // Where the page is scrolled to and what its view is, as the page itself says.
    struct View
    {
        QPointF position;
        QSizeF size;         // of the view, scroll bars included
        double pixelRatio{}; // device pixels a CSS pixel: changes with the zoom
        bool IsValid() const { return pixelRatio > 0; }
    };
    static QString ReadView();
    static View ReadViewAnswer(const QVariant &result);
    static QString SetSpace(const QSizeF &size);
    static QString TextWindow(const QPointF &at, const QByteArray &html);
    static QString PaintedCells(const QRectF &box, const QByteArray &bmp);
    // Keys as in segments.js: `moves` six strings a segment, `colours` six hex digits a character.
    static QString Segments(bool clear, const QStringList &gone, const QStringList &moves,
                            const QByteArray &colours, const QByteArray &html, bool warm);
    static QString Warm(const QStringList &keys);
    // The content size of a whole page, as the measuring script works it out for a sample.
    static QString WholeContentSize();
    // Shows a page whose body is held back by a style element with that id.
    static QString Reveal(const QString &holdId);

    // A number as the scripts and styles take it: fixed, six decimals.
    static QString Number(double value);
    // A JavaScript string literal of UTF-8 text.
    static QString String(const QByteArray &utf8);

private:
    static QString Call(const QString &name, const QStringList &arguments);
};
