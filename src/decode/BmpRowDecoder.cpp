/*
 * Reads Windows and OS/2 bitmaps row by row. Open() parses the headers, sets up the bit-field
 * masks and colour table, works out the row stride and where the pixels start, and notes header
 * contradictions in m_headerDamage without failing. The first ReadRows() reports that damage.
 * Run-length data is then expanded once into a whole-picture index buffer; other pixels are read a
 * block of stored rows at a time and turned into R, G, B by ToRgb() and Composite(). Rows come out
 * top first whatever the file's order, and the file and buffers are released after the last row.
 */
#include "BmpRowDecoder.h"

#include "AlphaBlend.h"

#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

constexpr int FileHeaderBytes = 14;
constexpr int LargestInfoHeader = 124;
constexpr int Rgb = 0;
constexpr int Rle8 = 1;
constexpr int Rle4 = 2;
constexpr int BitFields = 3;
constexpr int Jpeg = 4; // RLE24 in an OS/2 2.x header
constexpr int Png = 5;
constexpr int AlphaBitFields = 6;

quint32 Le32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 Le16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}

// Why a kind of bitmap is not decoded, or an empty text when it is.
QString UnsupportedKind(int bits, int compression, bool os2)
{
    if (bits == 64)
        return QStringLiteral("64-bit bitmaps");
    if (os2 && compression == BitFields)
        return QStringLiteral("Huffman-coded bitmaps");
    if (os2 && compression == Jpeg)
        return QStringLiteral("RLE24 bitmaps");
    if (compression == Jpeg)
        return QStringLiteral("bitmaps holding a JPEG");
    if (compression == Png)
        return QStringLiteral("bitmaps holding a PNG");
    // The OS/2 checks come first because compression values 3 and 4 mean other things in an OS/2
    // 2.x header. Example: 4 bits with compression 2 is accepted, 8 bits with compression 2 is
    // not.
    const bool indexed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
    const bool known =
        (compression == Rgb && (indexed || bits == 16 || bits == 24 || bits == 32)) ||
        (compression == Rle8 && bits == 8) || (compression == Rle4 && bits == 4) ||
        ((compression == BitFields || compression == AlphaBitFields) && (bits == 16 || bits == 32));
    if (known)
        return QString();
    return QStringLiteral("bitmaps of %1 bits a pixel with compression %2").arg(bits).arg(compression);
}

} // namespace

void BmpRowDecoder::Field::Set(quint32 fieldMask)
{
    mask = fieldMask;
    // shift counts the mask's trailing zeros and max is the mask moved down to bit 0. For 0x7c00:
    // shift 10, max 31.
    shift = fieldMask ? std::countr_zero(fieldMask) : 0;
    max = fieldMask >> shift;
    scale.clear();
    // The table maps 0..max onto 0..255 with rounding: for max 31, 31 gives 255 and 16 gives (4080
    // + 15) / 31 = 132. An empty mask leaves max 0 and no table.
    if (max > 0 && max <= 0xffff) {
        scale.resize(size_t(max) + 1);
        for (quint32 v = 0; v <= max; ++v)
            scale[v] = uchar((v * 255 + max / 2) / max);
    }
}

bool BmpRowDecoder::Recognizes(const QByteArray &head)
{
    return head.startsWith("BM");
}

int BmpRowDecoder::Open(const QString &path)
{
    // Every piece of state from a previous picture is reset, so one object can open file after
    // file.
    m_file.close();
    m_indexes.reset();
    m_next = 0;
    m_headerDamage.clear();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    const qint64 fileBytes = m_file.size();
    // The headers and, after a 40-byte header, the bit fields (four with alpha).
    uchar head[FileHeaderBytes + LargestInfoHeader + 16] = {};
    // A failed read counts as 0 bytes, which the size check that follows refuses.
    const qint64 got = std::max<qint64>(m_file.read(reinterpret_cast<char *>(head), sizeof head), 0);
    const auto notAPicture = [this] {
        SetFailure(DecodeFailure::NotAPicture);
        return 0;
    };
    if (got < FileHeaderBytes + 16 || head[0] != 'B' || head[1] != 'M')
        return notAPicture();
    const quint32 headerBytes = Le32(head + 14);
    // OS/2 1.x: 12 bytes; Windows: 40, 52 (RGB bit fields), 56 (and alpha), 108 and 124;
    // OS/2 2.x: 16 to 64 bytes, the fields it leaves out 0.
    const bool os2v1 = headerBytes == 12;
    const bool windows = headerBytes == 40 || headerBytes == 52 || headerBytes == 56 || headerBytes == 108 ||
                         headerBytes == 124;
    // Any size from 16 to 64 that is not one of the Windows sizes is read as OS/2 2.x, so 40, 52
    // and 56 stay Windows headers.
    const bool os2v2 = !windows && headerBytes >= 16 && headerBytes <= 64;
    if (!os2v1 && !windows && !os2v2) {
        SetFailure(DecodeFailure::Unsupported,
                   QStringLiteral("cannot decode the picture: unsupported bitmap header of %1 bytes")
                       .arg(headerBytes));
        return 0;
    }
    // The whole info header must have been read before its fields are trusted.
    if (got < FileHeaderBytes + qint64(headerBytes))
        return notAPicture();
    uchar info[LargestInfoHeader + 16] = {};
    // All bytes read after the file header are copied; for a header longer than 12 bytes the rest
    // of the buffer is then zeroed, so fields a short OS/2 2.x header leaves out read as 0.
    std::memcpy(info, head + FileHeaderBytes, size_t(got - FileHeaderBytes));
    if (!os2v1)
        std::memset(info + headerBytes, 0, sizeof info - headerBytes);
    qint64 width = 0, height = 0;
    int planes = 0;
    quint32 colorsUsed = 0, imageBytes = 0;
    qint32 xDensity = 0, yDensity = 0;
    m_compression = Rgb;
    if (os2v1) {
        // 16-bit sizes and 3-byte colour entries.
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        m_bits = Le16(info + 10);
    } else {
        // Width and height are signed in these headers; a negative height marks rows stored
        // top-down.
        width = qint32(Le32(info + 4));
        height = qint32(Le32(info + 8));
        planes = Le16(info + 12);
        m_bits = Le16(info + 14);
        m_compression = int(Le32(info + 16));
        imageBytes = Le32(info + 20);
        xDensity = qint32(Le32(info + 24));
        yDensity = qint32(Le32(info + 28));
        colorsUsed = Le32(info + 32);
    }
    const QString unsupported = UnsupportedKind(m_bits, m_compression, os2v2);
    if (planes != 1 || !unsupported.isEmpty()) {
        SetFailure(DecodeFailure::Unsupported,
                   planes != 1
                       ? QStringLiteral("cannot decode the picture: a bitmap of %1 planes").arg(planes)
                       : QStringLiteral("cannot decode the picture: %1 are not supported").arg(unsupported));
        return 0;
    }
    m_topDown = height < 0;
    if (m_topDown)
        height = -height;
    // The width limit keeps a row of up to four bytes a pixel countable in a signed 32-bit number.
    if (width <= 0 || height <= 0 || width > 0x7fffffff / 4 || height > 0x7fffffff) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot decode the picture: bad size"));
        return 0;
    }
    if (!SetSize(width, height))
        return 0;
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 30 bytes, stored as (240 +
    // 31) / 32 * 4 = 32.
    m_stride = (width * m_bits + 31) / 32 * 4;

    // Bit fields stand in the header from 52 bytes on, else right after the 40-byte header.
    qint64 tableAt = FileHeaderBytes + headerBytes;
    quint32 masks[4] = {};
    // Without bit fields, 16-bit pixels are 5 bits per channel and 32-bit pixels 8 bits per
    // channel, with no opacity.
    if (m_bits == 16) {
        masks[0] = 0x7c00;
        masks[1] = 0x03e0;
        masks[2] = 0x001f;
    } else if (m_bits == 32) {
        masks[0] = 0xff0000;
        masks[1] = 0x00ff00;
        masks[2] = 0x0000ff;
    }
    const bool fields = m_compression == BitFields || m_compression == AlphaBitFields;
    if (fields) {
        const int count = m_compression == AlphaBitFields ? 4 : 3;
        // After a 40-byte header the masks follow it, so they must be among the bytes read, and
        // the colour table and pixels start past them.
        if (headerBytes == 40) {
            if (got < tableAt + 4 * count)
                return notAPicture();
            tableAt += 4 * count;
        }
        // The info buffer holds the header only; the fields after it stand in head.
        const uchar *at = headerBytes == 40 ? head + FileHeaderBytes + 40 : info + 40;
        for (int c = 0; c < count; ++c)
            masks[c] = Le32(at + 4 * c);
    }
    // The alpha mask of a header from 56 bytes on (or of alpha bit fields), used with bit fields
    // or, as by Qt's reader, for 32-bit pixels whose top byte it names.
    if (windows && headerBytes >= 56 && (m_bits == 16 || m_bits == 32)) {
        const quint32 mask = Le32(info + 52);
        if (fields || (m_bits == 32 && mask == 0xff000000u))
            masks[3] = mask;
    }
    for (int c = 0; c < 3; ++c)
        m_fields[c].Set(masks[c]);
    m_alpha.Set(masks[3]);

    // All 256 entries start black, so any 8-bit index reads a defined colour even past the entries
    // the file gives; ToRgb() reports such indexes.
    m_colors.fill({0, 0, 0}, 256);
    m_colorCount = 0;
    const qint64 offset = Le32(head + 10);
    if (m_bits <= 8) {
        const int entry = os2v1 ? 3 : 4;
        const quint32 most = 1u << m_bits;
        // A count of 0 means the full table for the depth, 2 to the power of the bits.
        quint32 count = colorsUsed ? colorsUsed : most;
        // A table longer than the pixels' room before the data offset: taken as far as it fits.
        if (offset > tableAt && tableAt + qint64(count) * entry > offset) {
            const quint32 room = quint32((offset - tableAt) / entry);
            if (count > most)
                m_headerDamage = QStringLiteral("a colour table of %1 entries").arg(colorsUsed);
            count = room;
        }
        m_colorCount = int(std::min(count, most));
        QByteArray table;
        if (m_file.seek(tableAt))
            table = m_file.read(qint64(m_colorCount) * entry);
        if (table.size() != qint64(m_colorCount) * entry)
            return notAPicture();
        const auto *p = reinterpret_cast<const uchar *>(table.constData());
        for (int i = 0; i < m_colorCount; ++i, p += entry)
            m_colors[i] = {p[2], p[1], p[0]};
        // tableAt moves past the table as counted, which may be longer than the entries kept.
        tableAt += qint64(count) * entry;
    }
    // The pixels start at the header's offset, unless that points back into the headers.
    m_dataOffset = offset > tableAt ? offset : tableAt;

    // What the header claims that the file does not hold, or that makes no sense. Reported when
    // the pixels are read, as other damage: the header itself still tells the picture's size.
    const qint64 pixelBytes = fileBytes - std::min(m_dataOffset, fileBytes);
    // Only one contradiction is kept, the first found, and an oversized colour table noted above
    // takes precedence.
    if (m_headerDamage.isEmpty()) {
        if (const quint32 fileSize = Le32(head + 2); fileSize > fileBytes)
            m_headerDamage = QStringLiteral("file ends early: the header gives %1 bytes, the file has %2")
                                 .arg(fileSize)
                                 .arg(fileBytes);
        else if (imageBytes > pixelBytes)
            m_headerDamage =
                QStringLiteral("file ends early: the header gives %1 bytes of pixels, the file has %2")
                    .arg(imageBytes)
                    .arg(pixelBytes);
        else if (m_bits > 8 && m_bits != 24 && (!m_fields[0].max || !m_fields[1].max || !m_fields[2].max))
            m_headerDamage = QStringLiteral("a colour's bit field is empty");
        else if (xDensity > 0 && yDensity > 0 &&
                 std::max(xDensity, yDensity) / std::min(xDensity, yDensity) > 1000)
            m_headerDamage =
                QStringLiteral("pixel densities of %1 and %2 a metre").arg(xDensity).arg(yDensity);
        else if (m_topDown && (m_compression == Rle8 || m_compression == Rle4))
            m_headerDamage = QStringLiteral("run-length encoded rows stored top-down");
    }
    // Run-length data is expanded into one byte per pixel for the whole picture, so that much
    // memory is checked here; other bitmaps need only a block of rows at a time.
    if (m_compression == Rle8 || m_compression == Rle4) {
        if (!FitsInBudget(qint64(m_width) * m_height))
            return 0;
    }
    return 1;
}

// Returns false when any index reaches past the colour table; the row is still written, such
// pixels taking the black table entries.
bool BmpRowDecoder::ToRgb(const uchar *in, uchar *out) const
{
    const int w = m_width;
    switch (m_bits) {
    case 1:
    case 2:
    case 4:
    case 8: {
        const int perByte = 8 / m_bits;
        const int mask = (1 << m_bits) - 1;
        int highest = 0;
        for (int x = 0; x < w; ++x, out += 3) {
            // Pixels fill each byte from the high bits down: at 4 bits x 0 shifts by 4 and x 1 by
            // 0; at 1 bit x 0 shifts by 7.
            const int shift = 8 - m_bits * (x % perByte + 1);
            const int index = (in[x / perByte] >> shift) & mask;
            highest = std::max(highest, index);
            const std::array<uchar, 3> &c = m_colors[index];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
        }
        return highest < m_colorCount;
    }
    case 16:
        for (int x = 0; x < w; ++x, in += 2, out += 3) {
            const quint32 pixel = Le16(in);
            out[0] = m_fields[0].Of(pixel);
            out[1] = m_fields[1].Of(pixel);
            out[2] = m_fields[2].Of(pixel);
        }
        break;
    case 24:
        for (int x = 0; x < w; ++x, in += 3, out += 3) {
            // 24-bit pixels are stored blue, green, red.
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    // Only 32-bit pixels reach here: of the depths Open() accepts, all others are handled above.
    default:
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
            const quint32 pixel = Le32(in);
            out[0] = m_fields[0].Of(pixel);
            out[1] = m_fields[1].Of(pixel);
            out[2] = m_fields[2].Of(pixel);
        }
        break;
    }
    return true;
}

void BmpRowDecoder::Composite(const uchar *in, uchar *out) const
{
    // Runs after ToRgb(): the colour already in out is blended over the background with the
    // opacity taken from the same stored pixel's alpha field.
    const int bytes = m_bits / 8;
    const int under[3] = {m_options.background.red(), m_options.background.green(),
                          m_options.background.blue()};
    for (int x = 0; x < m_width; ++x, in += bytes, out += 3) {
        const quint32 pixel = bytes == 2 ? Le16(in) : Le32(in);
        const int a = m_alpha.Of(pixel);
        for (int c = 0; c < 3; ++c)
            out[c] = AlphaBlend::Over(out[c], a, under[c]);
    }
}

bool BmpRowDecoder::DecodeRunLengths()
{
    const size_t w = size_t(m_width);
    m_indexes.reset(new (std::nothrow) uchar[w * size_t(m_height)]);
    if (!m_indexes) {
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    // Pixels that no run reaches (jumps, early ends of lines or of the picture) are colour 0.
    std::memset(m_indexes.get(), 0, w * size_t(m_height));
    if (!m_file.seek(m_dataOffset)) {
        m_indexes.reset();
        return Damaged(QStringLiteral("file ends early"));
    }
    const bool four = m_compression == Rle4;
    qint64 x = 0, y = 0; // y counts stored rows, bottom first unless top-down
    bool damage = false;
    QString reason;
    // Maps a stored row onto its place top first, so the buffer can later be read in output order.
    auto row = [&](qint64 stored) {
        return m_indexes.get() + size_t(m_topDown ? stored : m_height - 1 - stored) * w;
    };
    // A run past the row's end is cut there, as by Qt's reader: encoders fill rows up to their
    // stored (padded) width.
    auto put = [&](uchar index) {
        // A pixel outside the picture is dropped, but x still moves on, so later runs in the row
        // stay in their stored columns.
        if (x < m_width && y < m_height)
            row(y)[x] = index;
        ++x;
    };
    char c0 = 0, c1 = 0;
    for (;;) {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            m_indexes.reset();
            return false;
        }
        if (!m_file.getChar(&c0) || !m_file.getChar(&c1)) {
            // Running out of data before every stored row is reached is damage; running out after
            // that is not.
            if (y < m_height && !damage) {
                damage = true;
                reason = QStringLiteral("file ends early");
            }
            break;
        }
        const int count = uchar(c0);
        const uchar value = uchar(c1);
        if (count > 0) {
            // In RLE4 the two nibbles of value alternate, high first: count 5 and value 0x12 give
            // 1, 2, 1, 2, 1.
            for (int i = 0; i < count; ++i)
                put(four ? uchar(i % 2 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
            continue;
        }
        if (value == 1) // end of picture
            break;
        if (value == 2) { // jump
            char dx = 0, dy = 0;
            if (!m_file.getChar(&dx) || !m_file.getChar(&dy)) {
                damage = true;
                reason = QStringLiteral("file ends early");
                break;
            }
            // The offsets are unsigned bytes; ending exactly at the row's end (x equal to the
            // width) is allowed.
            x += uchar(dx);
            y += uchar(dy);
            if ((x > m_width || y >= m_height) && !damage) {
                damage = true;
                reason = QStringLiteral("a jump leaves the picture");
            }
            continue;
        }
        // Absolute run: value pixels as stored, padded to a 16-bit boundary.
        const int bytes = four ? (value + 1) / 2 : value;
        char data[256];
        if (m_file.read(data, bytes + (bytes & 1)) != bytes + (bytes & 1)) {
            damage = true;
            reason = QStringLiteral("file ends early");
            break;
        }
        for (int i = 0; i < value; ++i) {
            const uchar b = uchar(data[four ? i / 2 : i]);
            put(four ? uchar(i % 2 ? b & 15 : b >> 4) : b);
        }
    }
    // Damage is reported once, after the loop; when Damaged() accepts it, the indexes stay,
    // unreached pixels colour 0.
    if (damage && !Damaged(reason)) {
        m_indexes.reset();
        return false;
    }
    return true;
}

int BmpRowDecoder::ReadRows(uchar *rgb, int rows)
{
    // Asking for more rows than remain, or reading after the last row has closed the file, fails.
    if (rows > m_height - m_next || !m_file.isOpen()) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot read the picture's pixels"));
        return 0;
    }
    // Header damage from Open() is reported on the first read only; a false from Damaged() ends
    // decoding.
    if (!m_headerDamage.isEmpty()) {
        const bool keep = Damaged(m_headerDamage);
        m_headerDamage.clear();
        if (!keep) {
            m_file.close();
            return 0;
        }
    }
    const size_t rowBytes = size_t(m_width) * 3;
    if (m_compression == Rle8 || m_compression == Rle4) {
        if (!m_indexes && !DecodeRunLengths()) {
            m_file.close();
            return 0;
        }
        for (int r = 0; r < rows; ++r, rgb += rowBytes) {
            // The index buffer is already top first, so output row m_next + r is read directly.
            const uchar *in = m_indexes.get() + size_t(m_next + r) * size_t(m_width);
            uchar *out = rgb;
            int highest = 0;
            for (int x = 0; x < m_width; ++x, out += 3) {
                highest = std::max<int>(highest, in[x]);
                const std::array<uchar, 3> &c = m_colors[in[x]];
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
            }
            // Checked per row, so Damaged() is asked again for each affected row.
            if (highest >= m_colorCount && !Damaged(QStringLiteral("colour indexes past the colour table"))) {
                m_file.close();
                m_indexes.reset();
                return 0;
            }
        }
    } else {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            m_file.close();
            return 0;
        }
        // The block's rows lie together in the file: top row last in a bottom-up file.
        const qint64 first = m_topDown ? m_next : m_height - m_next - rows;
        const size_t bytes = size_t(m_stride) * size_t(rows);
        try {
            // The block is sized to whole stored rows; a failed allocation is reported rather than
            // thrown on.
            m_block.assign(bytes, m_options.bufferFill);
        } catch (const std::bad_alloc &) {
            SetFailure(DecodeFailure::OutOfMemory);
            m_file.close();
            return 0;
        }
        qint64 got = 0;
        if (m_file.seek(m_dataOffset + first * m_stride))
            got = std::max<qint64>(m_file.read(reinterpret_cast<char *>(m_block.data()), qint64(bytes)), 0);
        if (got < qint64(bytes)) {
            if (!Damaged(QStringLiteral("file ends early"))) {
                m_file.close();
                return 0;
            }
            // What is missing is black.
            std::memset(m_block.data() + got, 0, bytes - size_t(got));
        }
        for (int r = 0; r < rows; ++r) {
            // In a bottom-up block the output's row r is stored rows - 1 - r rows in.
            const int stored = m_topDown ? r : rows - 1 - r;
            const uchar *in = m_block.data() + size_t(stored) * size_t(m_stride);
            if (!ToRgb(in, rgb + size_t(r) * rowBytes) &&
                !Damaged(QStringLiteral("colour indexes past the colour table"))) {
                m_file.close();
                return 0;
            }
            // Blending happens only with an alpha mask and a valid background; otherwise the
            // opacity is ignored.
            if (m_alpha.max && m_options.background.isValid())
                Composite(in, rgb + size_t(r) * rowBytes);
        }
    }
    m_next += rows;
    // After the last row the file and both buffers are released; a further ReadRows() fails at the
    // file check.
    if (m_next == m_height) {
        m_file.close();
        m_indexes.reset();
        m_block = {};
    }
    return 1;
}
