// libFuzzer target: one input is one picture file, taken through everything a conversion does
// (test-load, information, row-by-row decoding, all three output formats into a string and into a
// file), using only the conversion core's public interface. Besides sanitizer reports, it stops
// at any disagreement between the paths: rows that depend on the fill of the decoders' buffers, a conversion
// that succeeds through one sink and fails through the other, output that does not match the rows the source
// hands out, a file left behind.
#include "CPictureConverter.h"
#include "OutputMode.h"
#include "PictureInfo.h"
#include "PictureSource.h"
#include "QtGuiReaders.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Pictures are converted only up to this many pixels (declared and decoded), about 9 MB of the
// largest output: a few header bytes that declare a huge picture must not spend the run's time
// and memory on formatting. Test-load and information still see every input. The output of the
// largest ones spans several of the converter's 1 MiB blocks of rows.
constexpr quint64 MaxPixels = quint64(1) << 18;

constexpr int FontSize = 12;
// A three-byte fill, so the elements of the coloured-character format are not all one byte long.
const QByteArray Fill = QByteArrayLiteral("\xE5\xAD\x97");

// Qt's decoders are not instrumented, so to libFuzzer a GIF and a PNG that take the same way through
// this file look alike, and it would drop most of the seed corpus. These counters, which libFuzzer
// reads like its own coverage, tell it the picture's format, how far the input got and the size
// it declared, so an input that brings a format into a new state is kept and mutated.
// libFuzzer finds them by their section; nothing else reads them.
enum Outcome
{
    NotAPicture,
    TooLarge,
    OpenFails,
    RowsMissing,
    Converted,
    Outcomes
};
constexpr int Formats = 32;
// Powers of two of the width, the height and the pixel count, up to and over MaxPixels: larger
// pictures reach more of the conversion (several blocks of rows, several strips), so growing one
// counts as progress.
constexpr int SizeClasses = 19;
__attribute__((used, section("__libfuzzer_extra_counters")))
uint8_t FormatCounters[Formats][Outcomes + 3 * SizeClasses];

int SizeClass(quint64 n)
{
    return std::min(static_cast<int>(std::bit_width(n)), SizeClasses - 1);
}

// format: 0 for inputs that are not pictures, else a number for the picture's format.
void Count(int format, Outcome outcome, quint64 width = 0, quint64 height = 0)
{
    uint8_t *counters = FormatCounters[std::min(format, Formats - 1)];
    ++counters[outcome];
    if (outcome != NotAPicture) {
        ++counters[Outcomes + SizeClass(width)];
        ++counters[Outcomes + SizeClasses + SizeClass(height)];
        ++counters[Outcomes + 2 * SizeClasses + SizeClass(width * height)];
    }
}

// libFuzzer calls the target with nothing but the bytes, so the application object and the folder
// the files go to live for the whole run.
struct Workspace
{
    int argc = 1;
    char name[16] = "convert_fuzzer";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir dir;
    QString input = dir.filePath(QStringLiteral("input"));
    QString output = dir.filePath(QStringLiteral("output"));
};

std::unique_ptr<Workspace> &TheWorkspace()
{
    static std::unique_ptr<Workspace> workspace;
    return workspace;
}

void Require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "convert_fuzzer: %s\n", what);
        std::abort();
    }
}

// The names in the folder, hidden ones included, so a left-over temporary file shows up.
QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void AppendHex(QByteArray &out, uchar byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out.append(digits[byte >> 4]).append(digits[byte & 15]);
}

// What a conversion must write for these rows (R, G, B bytes, row after row), line ends "\n".
QByteArray ExpectedText(int mode, const QByteArray &rgb, int width, int height)
{
    QByteArray out;
    const uchar *p = reinterpret_cast<const uchar *>(rgb.constData());
    switch (mode) {
    case HtmlText:
        out = "<font style=\"line-height:" + QByteArray::number(Fill.size() >= 2 ? 100 : 50) +
              "%;font-size:" + QByteArray::number(FontSize) + "px;\">\n";
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x, p += 3) {
                out.append("<Font Color = \"#");
                AppendHex(out, p[0]);
                AppendHex(out, p[1]);
                AppendHex(out, p[2]);
                out.append("\">").append(Fill).append("</Font>");
            }
            out.append("\n<br>\n");
        }
        out.append("</font>\n");
        break;
    case HtmlTable:
        out = "<table cellspacing=0 border=0>\n";
        for (int y = 0; y < height; ++y) {
            out.append("<tr style=\"height:2px;\">\n");
            for (int x = 0; x < width; ++x, p += 3) {
                out.append("<td bgcolor=\"#");
                AppendHex(out, p[0]);
                AppendHex(out, p[1]);
                AppendHex(out, p[2]);
                out.append("\"></td>");
            }
            out.append("\n</tr>\n");
        }
        out.append("</table>\n");
        break;
    default:
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x, p += 3)
                out.append(CPictureConverter::ShadeRamp[(30 * p[0] + 59 * p[1] + 11 * p[2]) / 1600]);
            out.append('\n');
        }
        break;
    }
    return out;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Converts the picture in one mode through both sinks and checks them against the rows.
void ConvertBothWays(const Workspace &ws, int mode, bool decodes, const QByteArray &rgb, int width,
                     int height)
{
    CPictureConverter converter(ws.input);
    Require(converter.IsLoaded() == 1, "a picture that test-loads is not loaded by the converter");
    converter.SetMode(mode);
    converter.SetFontSize(FontSize);
    Require(converter.SetFillFromText(Fill) == 1, "the fill is refused");

    QByteArray text;
    const int toString = converter.ConvertToString(text);
    Require(toString == (decodes ? 1 : 0), "converting into a string disagrees with decoding the rows");
    if (toString)
        Require(text == ExpectedText(mode, rgb, width, height), "the string does not match the rows");

    const int toFile = converter.ConvertToFile(ws.input, ws.output);
    Require(toFile == toString, "converting into a file disagrees with converting into a string");
    if (toFile) {
        Require(ReadAll(ws.output) == text.replace("\n", "\r\n"), "the file differs from the string");
        Require(Entries(ws.dir.path()) == QStringList({QStringLiteral("input"), QStringLiteral("output")}),
                "a conversion left more than its output");
        Require(QFile::remove(ws.output), "the output cannot be removed");
    }
    Require(Entries(ws.dir.path()) == QStringList{QStringLiteral("input")},
            "a failed conversion left a file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QtGuiReaders::Register();
    TheWorkspace() = std::make_unique<Workspace>();
    Require(TheWorkspace()->dir.isValid(), "no temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Workspace &ws = *TheWorkspace();
    {
        QFile f(ws.input);
        Require(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
        Require(f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) ==
                    static_cast<qint64>(size),
                "cannot write the input");
    }

    const int loads = PictureSource::TestLoad(ws.input);
    PictureInfo info;
    const int known = PictureSource::Info(ws.input, info);
    Require(loads == known, "test-load and information disagree");
    const int format = known ? 1 + static_cast<int>(qHash(info.formatText) % (Formats - 1)) : 0;
    if (!known) {
        Count(format, NotAPicture);
        return 0;
    }
    if (quint64(info.width) * info.height > MaxPixels) {
        Count(format, TooLarge, info.width, info.height);
        return 0;
    }

    // Every row the source hands out, read to the last byte so a row outside its buffer shows,
    // twice with different buffer fills: a pixel no decoder wrote would differ between the two.
    QByteArray rgb;
    bool decodes = false;
    int width = 0, height = 0;
    bool opens = false;
    for (const uchar fill : {uchar(0x55), uchar(0xAA)}) {
        PictureSource source;
        DecodeOptions options;
        options.bufferFill = fill;
        const bool opened = source.Open(ws.input, options) == 1;
        Require(fill == 0x55 || opened == opens, "opening depends on the buffer fill");
        opens = opened;
        if (!opened)
            break;
        if (fill == 0x55) {
            width = source.Width();
            height = source.Height();
        }
        Require(source.Width() == width && source.Height() == height, "the size depends on the buffer fill");
        if (quint64(width) * height > MaxPixels) {
            Count(format, TooLarge, width, height);
            return 0;
        }
        QByteArray all;
        all.reserve(qsizetype(width) * height * 3);
        int rows = 0;
        for (const uchar *row; (row = source.NextRow()); ++rows) {
            Require(rows < height, "more rows than the picture's height");
            all.append(reinterpret_cast<const char *>(row), qsizetype(width) * 3);
        }
        Require(source.NextRow() == nullptr, "a row after the end");
        const bool whole = rows == height;
        if (fill == 0x55) {
            decodes = whole;
            rgb = all;
        } else {
            Require(whole == decodes, "decoding depends on the buffer fill");
            Require(all == rgb, "pixels that no decoder wrote: the rows depend on the buffer fill");
        }
    }
    if (opens)
        Count(format, decodes ? Converted : RowsMissing, width, height);
    else
        Count(format, OpenFails, info.width, info.height);

    for (int mode : {HtmlText, HtmlTable, Txt})
        ConvertBothWays(ws, mode, decodes, rgb, width, height);

    // A cancelled conversion fails at once and leaves nothing.
    const std::atomic_bool cancel{true};
    CPictureConverter converter;
    converter.SetCancelFlag(&cancel);
    Require(converter.ConvertToFile(ws.input, ws.output) == 0, "a cancelled conversion succeeded");
    Require(Entries(ws.dir.path()) == QStringList{QStringLiteral("input")},
            "a cancelled conversion left a file");
    return 0;
}
