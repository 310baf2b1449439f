#include "BmpRowDecoder.h"

#include <QtEndian>
#include <cstring>
#include <new>

namespace {

constexpr int FileHeaderBytes = 14;
constexpr int Rgb = 0;
constexpr int Rle8 = 1;
constexpr int Rle4 = 2;
constexpr int BitFields = 3;

quint32 Le32(const uchar *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint16 Le16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}

int ShiftOf(quint32 mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

bool BmpRowDecoder::Recognizes(const QByteArray &head)
{
    return head.startsWith("BM");
}

int BmpRowDecoder::Open(const QString &path)
{
    m_file.close();
    m_indexes.reset();
    m_next = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot open the picture");
        return 0;
    }
    uchar head[FileHeaderBytes + 64] = {};
    const qint64 got = m_file.read(reinterpret_cast<char *>(head), sizeof head);
    const auto notAPicture = [this] {
        SetFailure(DecodeFailure::NotAPicture);
        return 0;
    };
    if (got < FileHeaderBytes + 16 || head[0] != 'B' || head[1] != 'M')
        return notAPicture();
    const quint32 headerBytes = Le32(head + 14);
    const uchar *info = head + FileHeaderBytes;
    qint64 width = 0, height = 0;
    int planes = 0;
    quint32 colorsUsed = 0;
    m_compression = Rgb;
    if (headerBytes == 12) {
        // OS/2 1.x: 16-bit sizes and 3-byte colour entries.
        width = Le16(info + 4);
        height = Le16(info + 6);
        planes = Le16(info + 8);
        m_bits = Le16(info + 10);
    } else if (headerBytes >= 40 && headerBytes <= 124 && got >= FileHeaderBytes + 40) {
        width = qint32(Le32(info + 4));
        height = qint32(Le32(info + 8));
        planes = Le16(info + 12);
        m_bits = Le16(info + 14);
        m_compression = int(Le32(info + 16));
        colorsUsed = Le32(info + 32);
    } else {
        return notAPicture();
    }
    const bool known =
        (m_bits == 1 || m_bits == 4 || m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32) &&
        (m_compression == Rgb || (m_compression == Rle8 && m_bits == 8) ||
         (m_compression == Rle4 && m_bits == 4) ||
         (m_compression == BitFields && (m_bits == 16 || m_bits == 32)));
    if (planes != 1 || !known) {
        SetFailure(DecodeFailure::Unsupported,
                   QStringLiteral("cannot decode the picture: unsupported kind of bitmap"));
        return 0;
    }
    m_topDown = height < 0;
    if (m_topDown)
        height = -height;
    if (width <= 0 || height <= 0 || width > 0x7fffffff / 4 || height > 0x7fffffff) {
        m_error = QStringLiteral("cannot decode the picture: bad size");
        return 0;
    }
    m_width = int(width);
    m_height = int(height);
    m_stride = (width * m_bits + 31) / 32 * 4;

    // Bit fields stand in the header from version 3 on, else right after the 40-byte header.
    qint64 tableAt = FileHeaderBytes + headerBytes;
    if (m_bits == 16) {
        m_masks[0] = 0x7c00;
        m_masks[1] = 0x03e0;
        m_masks[2] = 0x001f;
    } else {
        m_masks[0] = 0xff0000;
        m_masks[1] = 0x00ff00;
        m_masks[2] = 0x0000ff;
    }
    if (m_compression == BitFields) {
        uchar masks[12];
        if (headerBytes >= 52) {
            std::memcpy(masks, info + 40, 12);
        } else {
            if (!m_file.seek(tableAt) || m_file.read(reinterpret_cast<char *>(masks), 12) != 12)
                return notAPicture();
            tableAt += 12;
        }
        for (int c = 0; c < 3; ++c)
            m_masks[c] = Le32(masks + 4 * c);
    }
    // As Qt's reader: an alpha mask from a version 4 or 5 header, used with bit fields or for
    // 32-bit pixels whose top byte it names.
    m_alphaMask = 0;
    if (headerBytes >= 108 && (m_bits == 16 || m_bits == 32)) {
        const quint32 mask = Le32(info + 52);
        if (m_compression == BitFields || (m_bits == 32 && mask == 0xff000000u))
            m_alphaMask = mask;
    }
    if (m_alphaMask) {
        m_alphaShift = ShiftOf(m_alphaMask);
        m_alphaScale = int(256 / (quint64(m_alphaMask >> m_alphaShift) + 1));
    }
    for (int c = 0; c < 3; ++c) {
        // As Qt's reader: a channel of n bits is scaled by 256 / 2^n.
        m_shifts[c] = ShiftOf(m_masks[c]);
        const quint64 levels = quint64(m_masks[c] >> m_shifts[c]) + 1;
        m_scales[c] = int(256 / levels);
    }

    m_colors.fill({0, 0, 0}, 256);
    if (m_bits <= 8) {
        const quint32 count = colorsUsed ? colorsUsed : 1u << m_bits;
        if (count > 256) {
            m_error = QStringLiteral("cannot decode the picture: colour table too large");
            return 0;
        }
        const int entry = headerBytes == 12 ? 3 : 4;
        QByteArray table;
        if (m_file.seek(tableAt))
            table = m_file.read(qint64(count) * entry);
        if (table.size() != qint64(count) * entry)
            return notAPicture();
        const auto *p = reinterpret_cast<const uchar *>(table.constData());
        for (quint32 i = 0; i < count; ++i, p += entry)
            m_colors[i] = {p[2], p[1], p[0]};
        tableAt += table.size();
    }
    // The pixels start at the header's offset, unless that points back into the headers.
    const qint64 offset = Le32(head + 10);
    m_dataOffset = offset > tableAt ? offset : tableAt;

    if (m_compression == Rle8 || m_compression == Rle4) {
        if (!FitsInBudget(qint64(m_width) * m_height))
            return 0;
    }
    return 1;
}

uchar BmpRowDecoder::Channel(quint32 pixel, int c) const
{
    return uchar(((pixel & m_masks[c]) >> m_shifts[c]) * quint32(m_scales[c]));
}

void BmpRowDecoder::ToRgb(const uchar *in, uchar *out) const
{
    const int w = m_width;
    switch (m_bits) {
    case 1:
    case 4:
    case 8: {
        const int perByte = 8 / m_bits;
        const int mask = (1 << m_bits) - 1;
        for (int x = 0; x < w; ++x, out += 3) {
            const int shift = 8 - m_bits * (x % perByte + 1);
            const std::array<uchar, 3> &c = m_colors[(in[x / perByte] >> shift) & mask];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
        }
        break;
    }
    case 16:
        for (int x = 0; x < w; ++x, in += 2, out += 3) {
            const quint32 pixel = Le16(in);
            out[0] = Channel(pixel, 0);
            out[1] = Channel(pixel, 1);
            out[2] = Channel(pixel, 2);
        }
        break;
    case 24:
        for (int x = 0; x < w; ++x, in += 3, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        break;
    default:
        for (int x = 0; x < w; ++x, in += 4, out += 3) {
            const quint32 pixel = Le32(in);
            out[0] = Channel(pixel, 0);
            out[1] = Channel(pixel, 1);
            out[2] = Channel(pixel, 2);
        }
        break;
    }
}

void BmpRowDecoder::Composite(const uchar *in, uchar *out) const
{
    const int bytes = m_bits / 8;
    const int under[3] = {m_background.red(), m_background.green(), m_background.blue()};
    for (int x = 0; x < m_width; ++x, in += bytes, out += 3) {
        const quint32 pixel = bytes == 2 ? Le16(in) : Le32(in);
        const int a = std::min(int((pixel & m_alphaMask) >> m_alphaShift) * m_alphaScale, 255);
        for (int c = 0; c < 3; ++c)
            out[c] = uchar((out[c] * a + under[c] * (255 - a) + 127) / 255);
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
    auto row = [&](qint64 stored) {
        return m_indexes.get() + size_t(m_topDown ? stored : m_height - 1 - stored) * w;
    };
    // A run past the row's end is cut there, as by Qt's reader: encoders fill rows up to their
    // stored (padded) width.
    auto put = [&](uchar index) {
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
            if (y < m_height && !damage) {
                damage = true;
                reason = QStringLiteral("file ends early");
            }
            break;
        }
        const int count = uchar(c0);
        const uchar value = uchar(c1);
        if (count > 0) {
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
    if (damage && !Damaged(reason)) {
        m_indexes.reset();
        return false;
    }
    return true;
}

int BmpRowDecoder::ReadRows(uchar *rgb, int rows)
{
    if (rows > m_height - m_next || !m_file.isOpen()) {
        m_error = QStringLiteral("cannot read the picture's pixels");
        return 0;
    }
    const size_t rowBytes = size_t(m_width) * 3;
    if (m_compression == Rle8 || m_compression == Rle4) {
        if (!m_indexes && !DecodeRunLengths()) {
            m_file.close();
            return 0;
        }
        for (int r = 0; r < rows; ++r, rgb += rowBytes) {
            const uchar *in = m_indexes.get() + size_t(m_next + r) * size_t(m_width);
            uchar *out = rgb;
            for (int x = 0; x < m_width; ++x, out += 3) {
                const std::array<uchar, 3> &c = m_colors[in[x]];
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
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
            m_block.assign(bytes, m_fill);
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
            const int stored = m_topDown ? r : rows - 1 - r;
            const uchar *in = m_block.data() + size_t(stored) * size_t(m_stride);
            ToRgb(in, rgb + size_t(r) * rowBytes);
            if (m_alphaMask && m_background.isValid())
                Composite(in, rgb + size_t(r) * rowBytes);
        }
    }
    m_next += rows;
    if (m_next == m_height) {
        m_file.close();
        m_indexes.reset();
        m_block = {};
    }
    return 1;
}
