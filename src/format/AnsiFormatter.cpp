/*
 * Turns rows of R, G, B pixels into terminal lines. A style either draws one character per pixel
 * (fill, ramp or half blocks) through AppendLine, or one matched symbol per cell of samples
 * through AppendCells and the CellMatcher. Key maps a pixel to a 24-bit value or a palette index.
 * AppendChange writes an escape only for colours that differ from the ones last set on the line.
 * FormatLine gathers lines into m_lines until Full reports a block; Lines and Clear read it and
 * empty it.
 */
#include "AnsiFormatter.h"

#include "RowFormatter.h"

#include <cstring>

namespace {

constexpr int NoColour = -1; // the terminal's own colour

// "▀", "▄" and "█" in UTF-8.
constexpr char UpperHalf[] = "\xE2\x96\x80";
constexpr char LowerHalf[] = "\xE2\x96\x84";
constexpr char FullBlock[] = "\xE2\x96\x88";

// The longest escape: both colours in 24 bits, "\x1b[38;2;255;255;255;48;2;255;255;255m".
constexpr qsizetype MaxEscapeBytes = 36;
constexpr qsizetype MaxSymbolBytes = 4;

int Grey(const uchar *rgb)
{
    // Brightness from 0 to 255: white gives 25500 / 100 = 255, and pure red gives 30 * 255 / 100 =
    // 76.
    return (30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2]) / 100;
}

void AppendNumber(QByteArray &out, int value)
{
    // Digits come out least significant first and are appended in reverse; the do-while writes "0"
    // for 0. The values passed here have at most three digits.
    char digits[4];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0)
        out.append(digits[--n]);
}

} // namespace

AnsiFormatter::AnsiFormatter(const AnsiStyle &style, int width, const QByteArray &lineEnd)
    : m_style(style), m_width(width), m_lineEnd(lineEnd)
{
    // Without colours a fill character alone would show nothing of the picture: the ramp does.
    if (m_style.colors == AnsiStyle::Colors::None && m_style.symbols == AnsiStyle::Symbols::Fill)
        m_style.symbols = AnsiStyle::Symbols::Ramp;
    if (m_style.IsMatched()) {
        // Symbols::All reaches the default case and keeps Kind::All.
        SymbolSet::Kind kind = SymbolSet::Kind::All;
        switch (m_style.symbols) {
        case AnsiStyle::Symbols::Blocks:
            kind = SymbolSet::Kind::Blocks;
            break;
        case AnsiStyle::Symbols::Sextants:
            kind = SymbolSet::Kind::Sextants;
            break;
        case AnsiStyle::Symbols::Braille:
            kind = SymbolSet::Kind::Braille;
            break;
        case AnsiStyle::Symbols::Ascii:
            kind = SymbolSet::Kind::Ascii;
            break;
        default:
            break;
        }
        m_set = std::make_shared<const SymbolSet>(kind);
        m_matcher.emplace(*m_set, m_style.colors, m_style.invert);
    }
}

void AnsiFormatter::FormatLine(const uchar *const *rows, int count)
{
    // A block plus one longest line is reserved, so a line appended just before Full turns true
    // still fits.
    if (m_lines.capacity() == 0)
        m_lines.reserve(BlockBytes + MaxLineBytes());
    // When count is below 2 there is no lower row, and AppendLine leaves the lower half empty.
    if (m_matcher)
        AppendCells(m_lines, rows);
    else
        AppendLine(m_lines, rows[0], count > 1 ? rows[1] : nullptr);
}

qsizetype AnsiFormatter::MaxLineBytes() const
{
    // Each cell may take a full escape and a four-byte symbol: for width 80 and "\n", 80 * 40 + 4
    // + 1 = 3205 bytes.
    return qsizetype(m_width) * (MaxEscapeBytes + MaxSymbolBytes) + Reset().size() + m_lineEnd.size();
}

int AnsiFormatter::Key(const uchar *rgb)
{
    // In full colour the packed 0xRRGGBB is the key itself; it is never negative, so it never
    // equals NoColour.
    const quint32 colour = quint32(rgb[0]) << 16 | quint32(rgb[1]) << 8 | rgb[2];
    switch (m_style.colors) {
    case AnsiStyle::Colors::Full:
        return int(colour);
    case AnsiStyle::Colors::Colors256:
        return m_palette.Nearest256(colour);
    case AnsiStyle::Colors::Colors16:
        return AnsiPalette::Nearest16(colour);
    case AnsiStyle::Colors::None:
        break;
    }
    return NoColour;
}

void AnsiFormatter::AppendColour(QByteArray &out, int key, bool background) const
{
    if (key == NoColour) {
        out.append(background ? "49" : "39");
        return;
    }
    switch (m_style.colors) {
    case AnsiStyle::Colors::Full:
        out.append(background ? "48;2;" : "38;2;");
        AppendNumber(out, key >> 16);
        out.append(';');
        AppendNumber(out, key >> 8 & 0xFF);
        out.append(';');
        AppendNumber(out, key & 0xFF);
        break;
    case AnsiStyle::Colors::Colors256:
        out.append(background ? "48;5;" : "38;5;");
        AppendNumber(out, key);
        break;
    // With 16 colours, key 3 becomes 33, or 43 as a background; key 9 becomes 91, or 101.
    default:
        // 30 to 37 and 90 to 97 for the foreground, 40 to 47 and 100 to 107 for the background.
        AppendNumber(out, (key < 8 ? 30 + key : 90 + key - 8) + (background ? 10 : 0));
        break;
    }
}

char AnsiFormatter::RampCharacter(const uchar *rgb) const
{
    // Grey values 0 to 255 give steps 0 to 15; invert flips the index, so grey 255 picks entry 0
    // instead of 15.
    const int step = Grey(rgb) / 16;
    return RowFormatter::ShadeRamp[m_style.invert ? 15 - step : step];
}

bool AnsiFormatter::IsInk(const uchar *rgb) const
{
    // Dark pixels are drawn, as the ramp's dense characters are; inverted, light ones.
    return (Grey(rgb) < 128) != m_style.invert;
}

void AnsiFormatter::AppendLine(QByteArray &out, const uchar *upper, const uchar *lower)
{
    const bool half = m_style.symbols == AnsiStyle::Symbols::Half;
    if (!half)
        lower = nullptr;
    if (m_style.colors == AnsiStyle::Colors::None) {
        // Here upper advances with x, while lower is indexed from its start.
        for (int x = 0; x < m_width; ++x, upper += 3) {
            if (!half) {
                out.append(RampCharacter(upper));
                continue;
            }
            const bool top = IsInk(upper);
            const bool bottom = lower && IsInk(lower + qsizetype(x) * 3);
            out.append(top && bottom ? FullBlock : top ? UpperHalf : bottom ? LowerHalf : " ");
        }
        out.append(m_lineEnd);
        return;
    }

    // Tracking starts at the terminal's own colours, which the previous line's Reset restored, so
    // the first cell's colours are written.
    int foreground = NoColour;
    int background = NoColour;
    // Half blocks ignore fillBackground, because their background shows the lower pixel.
    const bool fillBackground = m_style.fillBackground && !half;
    for (int x = 0; x < m_width; ++x, upper += 3) {
        if (fillBackground) {
            // The pixel's colour becomes the background, and the character is drawn over it in
            // ContrastKey's colour.
            AppendChange(out, ContrastKey(upper), Key(upper), foreground, background);
            out.append(m_style.symbols == AnsiStyle::Symbols::Fill ? m_style.fill
                                                                   : QByteArray(1, RampCharacter(upper)));
            continue;
        }
        // Only half blocks show a background; a last row without its lower half shows none.
        const int bg = !half ? CellMatcher::AnyColour : lower ? Key(lower + qsizetype(x) * 3) : NoColour;
        // AnyColour leaves the background untouched, so ramp and fill cells write only foreground
        // changes.
        AppendChange(out, Key(upper), bg, foreground, background);
        switch (m_style.symbols) {
        case AnsiStyle::Symbols::Half:
            out.append(UpperHalf);
            break;
        case AnsiStyle::Symbols::Fill:
            out.append(m_style.fill);
            break;
        default:
            out.append(RampCharacter(upper));
            break;
        }
    }
    out.append(Reset());
    out.append(m_lineEnd);
}

int AnsiFormatter::ContrastKey(const uchar *rgb)
{
    // Halfway to white or to black.
    const int target = Grey(rgb) < 128 ? 255 : 0;
    // Pixel (0, 0, 0) mixes to (127, 127, 127); pixel (200, 200, 200) mixes to (100, 100, 100).
    const uchar mixed[3] = {uchar((rgb[0] + target) / 2), uchar((rgb[1] + target) / 2),
                            uchar((rgb[2] + target) / 2)};
    return Key(mixed);
}

void AnsiFormatter::AppendChange(QByteArray &out, int fg, int bg, int &foreground, int &background) const
{
    const bool fgChanged = fg != CellMatcher::AnyColour && fg != foreground;
    const bool bgChanged = bg != CellMatcher::AnyColour && bg != background;
    if (!fgChanged && !bgChanged)
        return;
    out.append("\x1b[");
    if (fgChanged)
        AppendColour(out, fg, false);
    // Both changes share one escape, such as ESC[38;5;196;48;5;16m.
    if (fgChanged && bgChanged)
        out.append(';');
    if (bgChanged)
        AppendColour(out, bg, true);
    out.append('m');
    // Tracking follows only what was written, so the next cell is compared against the colours the
    // terminal now uses.
    if (fgChanged)
        foreground = fg;
    if (bgChanged)
        background = bg;
}

void AnsiFormatter::AppendCells(QByteArray &out, const uchar *const *rows)
{
    constexpr int columns = SymbolSet::Columns;
    constexpr qsizetype rowBytes = columns * 3;
    std::array<uchar, SymbolSet::Samples * 3> cell{};
    const std::vector<SymbolSet::Symbol> &symbols = m_set->Symbols();
    const bool coloured = m_style.colors != AnsiStyle::Colors::None;
    int foreground = NoColour;
    int background = NoColour;
    for (int x = 0; x < m_width; ++x) {
        // Gathers the cell's samples row by row into one block; row y of cell x starts at sample x
        // * Columns of rows[y].
        for (int y = 0; y < SymbolSet::Rows; ++y)
            std::memcpy(cell.data() + y * rowBytes, rows[y] + x * rowBytes, size_t(rowBytes));
        // The match gives a symbol index and the colours to draw that symbol in.
        const CellMatcher::Match match = m_matcher->Find(cell.data());
        if (coloured)
            AppendChange(out, match.foreground, match.background, foreground, background);
        out.append(symbols[size_t(match.symbol)].utf8);
    }
    // Without colours only the symbols are written, and no Reset follows.
    if (coloured)
        out.append(Reset());
    out.append(m_lineEnd);
}
