/*
 * Builds each program that the view runs in the page: a script's text read from the resources,
 * followed by its argument list in parentheses, so each script must be an expression that
 * evaluates to a function. Every script that touches the page gets Ids() first, the same ids that
 * Skeleton() writes and the prefix that SegmentId() puts before a key, so the markup and the
 * scripts agree on them. Arguments are JavaScript literals built here: numbers by Number(), text
 * by String(), lists as bracketed joins. ReadMeasure() and ReadViewAnswer() turn the scripts'
 * answers back into C++ values.
 */
#include "PageScripts.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>

namespace {
// By default the category logs only warnings and worse.
Q_LOGGING_CATEGORY(lcScripts, "tavoline.preview.scripts", QtWarningMsg)

constexpr char SpaceId[] = "tavoline-space";
constexpr char WindowId[] = "tavoline-window";
constexpr char SegmentPrefix[] = "t";

// The text of scripts/<name>.js, read from the resources once.
QString Program(const QString &name)
{
    // Built once, on the first call. A script that cannot be opened is logged and stored as empty
    // text, so Call() then yields only the parenthesised arguments; an unknown name gives empty
    // text as well.
    static const QHash<QString, QString> programs = [] {
        QHash<QString, QString> out;
        for (const char *file : {"content-size", "measure", "painted-cells", "reveal", "segments", "space",
                                 "text-window", "view", "warm", "whole-content-size"}) {
            QFile script(QStringLiteral(":/tavoline/preview/scripts/%1.js").arg(QLatin1String(file)));
            if (!script.open(QIODevice::ReadOnly))
                qCWarning(lcScripts) << "missing script" << script.fileName();
            out.insert(QLatin1String(file), QString::fromUtf8(script.readAll()));
        }
        return out;
    }();
    return programs.value(name);
}

QString Ids()
{
    // The ids hold no quotes or backslashes, so they go into the object literal unescaped.
    return QStringLiteral("{space:'%1',window:'%2',segment:'%3'}")
        .arg(QLatin1String(SpaceId), QLatin1String(WindowId), QLatin1String(SegmentPrefix));
}

QString Bool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString ElementsName(PageScripts::Elements elements)
{
    // Text breaks out of the switch so that every path returns, including any value that no case
    // names.
    switch (elements) {
    case PageScripts::Elements::Characters:
        return QStringLiteral("'characters'");
    case PageScripts::Elements::Cells:
        return QStringLiteral("'cells'");
    case PageScripts::Elements::Text:
        break;
    }
    return QStringLiteral("'text'");
}
} // namespace

QByteArray PageScripts::Skeleton()
{
    // Both elements sit absolutely at 0,0, so their coordinates are the whole page's. The spacer
    // starts with no size, and the window keeps its rows from wrapping.
    return QByteArrayLiteral("<div id=\"") + SpaceId +
           QByteArrayLiteral(
               "\" style=\"position:absolute;left:0;top:0;width:0;height:0\"></div><div id=\"") +
           WindowId +
           QByteArrayLiteral("\" style=\"position:absolute;left:0;top:0;white-space:nowrap\"></div>");
}

QByteArray PageScripts::SegmentId(qint64 key)
{
    // For example, key 42 gives t42.
    return SegmentPrefix + QByteArray::number(key);
}

QString PageScripts::Call(const QString &name, const QStringList &arguments)
{
    // For example, Call("space", {ids, "10.000000", "5.000000"}) gives the script's text followed
    // by "({space:...},10.000000,5.000000)".
    return Program(name) + QLatin1Char('(') + arguments.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString PageScripts::Measure(Elements elements, int columns, int rows, int step, const QByteArray &sample,
                             const QByteArray &one)
{
    // The content-size script's own text is passed as an argument so that measure can apply it to
    // its sample.
    return Call(QStringLiteral("measure"),
                {Ids(), Program(QStringLiteral("content-size")), ElementsName(elements),
                 QString::number(columns), QString::number(rows), QString::number(step), String(sample),
                 String(one)});
}

PageGeometry::Measurement PageScripts::ReadMeasure(const QVariant &result)
{
    const QVariantMap map = result.toMap();
    // A missing key reads as 0, because an invalid QVariant converts to 0.
    const auto number = [&map](const char *key) { return map.value(QLatin1String(key)).toDouble(); };
    PageGeometry::Measurement out;
    out.columnIndices = map.value(QStringLiteral("cx")).toList();
    out.columnStarts = map.value(QStringLiteral("xs")).toList();
    out.rowIndices = map.value(QStringLiteral("ry")).toList();
    out.rowStarts = map.value(QStringLiteral("ys")).toList();
    out.origin = QPointF(number("qx"), number("qy"));
    out.page = QSizeF(number("width"), number("height"));
    out.content = QSizeF(number("contentWidth"), number("contentHeight"));
    out.scrollBars = QSizeF(number("barWidth"), number("barHeight"));
    const QVariantList view = map.value(QStringLiteral("view")).toList();
    // The view comes as [width, height, ratio]; missing entries read as 0, which leaves pixelRatio
    // at 0.
    out.view = QSizeF(view.value(0).toDouble(), view.value(1).toDouble());
    out.pixelRatio = view.value(2).toDouble();
    return out;
}

QString PageScripts::ReadView()
{
    return Call(QStringLiteral("view"), {});
}

PageScripts::View PageScripts::ReadViewAnswer(const QVariant &result)
{
    const QVariantList values = result.toList();
    View view;
    // Any answer that is not exactly five values gives a View with pixelRatio 0, which IsValid()
    // rejects.
    if (values.size() != 5)
        return view;
    view.position = QPointF(values[0].toDouble(), values[1].toDouble());
    view.size = QSizeF(values[2].toDouble(), values[3].toDouble());
    view.pixelRatio = values[4].toDouble();
    return view;
}

QString PageScripts::SetSpace(const QSizeF &size)
{
    return Call(QStringLiteral("space"), {Ids(), Number(size.width()), Number(size.height())});
}

QString PageScripts::TextWindow(const QPointF &at, const QByteArray &html)
{
    return Call(QStringLiteral("text-window"), {Ids(), Number(at.x()), Number(at.y()), String(html)});
}

QString PageScripts::PaintedCells(const QRectF &box, const QByteArray &bmp)
{
    return Call(QStringLiteral("painted-cells"),
                {Ids(), Number(box.left()), Number(box.top()), Number(box.width()), Number(box.height()),
                 String(bmp.toBase64())});
}

QString PageScripts::Segments(bool clear, const QStringList &gone, const QStringList &moves,
                              const QByteArray &colours, const QByteArray &html, bool warm)
{
    // Each move is quoted: {"a","b"} gives 'a','b'. An empty list gives [] rather than [''].
    const QString moveList = moves.isEmpty()
                                 ? QString()
                                 : QLatin1Char('\'') + moves.join(QStringLiteral("','")) + QLatin1Char('\'');
    // Unlike moves, the gone keys are joined unquoted, so each must already be a JavaScript
    // literal.
    return Call(QStringLiteral("segments"),
                {Ids(), Bool(clear), QLatin1Char('[') + gone.join(QLatin1Char(',')) + QLatin1Char(']'),
                 QLatin1Char('[') + moveList + QLatin1Char(']'), String(colours), String(html), Bool(warm)});
}

QString PageScripts::Warm(const QStringList &keys)
{
    return Call(QStringLiteral("warm"),
                {Ids(), QLatin1Char('[') + keys.join(QLatin1Char(',')) + QLatin1Char(']')});
}

QString PageScripts::WholeContentSize()
{
    // The content-size text is passed in as an argument, as Measure() does.
    return Call(QStringLiteral("whole-content-size"), {Program(QStringLiteral("content-size"))});
}

QString PageScripts::Reveal(const QString &holdId)
{
    // The id reaches the script as a quoted string literal.
    return Call(QStringLiteral("reveal"), {String(holdId.toUtf8())});
}

QString PageScripts::Number(double value)
{
    // Fixed notation never switches to exponent form: 1.5 gives 1.500000, and 1e-7 gives 0.000000.
    return QString::number(value, 'f', 6);
}

QString PageScripts::String(const QByteArray &utf8)
{
    QByteArray out;
    // Room for the two quotes and for escapes in about one byte in eight.
    out.reserve(utf8.size() + utf8.size() / 8 + 2);
    out += '\'';
    // Only a backslash, a quote and the line breaks are escaped, since they would end or break a
    // single-quoted literal. Other bytes, multi-byte UTF-8 included, pass through unchanged and
    // are decoded once at the end. For example, a'b becomes 'a\'b'.
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    out += '\'';
    return QString::fromUtf8(out);
}
