/*
 * Decodes TGA files (colour-mapped, true-colour and grey, raw or run-length encoded) into 24-bit
 * rows handed out top to bottom. Open checks the header through Recognizes, reads the colour map
 * and notes a too-short file as damage that the first ReadRows reports. ReadRows takes one of
 * three paths: raw rows are read from a computed file span, top-down encoded rows are decoded as
 * asked through NextByte and DecodeRuns, and bottom-up encoded data is decoded whole at the first
 * call. Each path ends in ToRgb, which mirrors right-to-left rows, looks up the map and lays
 * opacity over the background.
 */
#include "TgaRowDecoder.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

constexpr int ColourMapped = 1;
constexpr int Colour = 2;
constexpr int Grey = 3;
// The kind with this bit removed is the colour kind: kind byte 10 gives 10 & ~8 = 2, run-length
// encoded true colour.
constexpr int Encoded = 8; // added to the kind for run-length encoded data
// Size of the read-ahead buffer that NextByte refills from the file.
constexpr size_t InputBytes = 64 * 1024;

quint16 Le16(const uchar *p)
{
    return qFromLittleEndian<quint16>(p);
}

bool ColourEntryBits(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// A 5-bit channel as 8 bits, v * 255 / 31 rounded.
uchar Scale5(int v)
{
    // Rounded to nearest: v = 16 gives (4080 + 15) / 31 = 132, v = 31 gives 255.
    return uchar((v * 255 + 15) / 31);
}

// R, G, B, A of a 15/16-bit (A R5 G5 B5), 24-bit (B, G, R) or 32-bit (B, G, R, A) pixel; alpha
// says whether its top bits are an opacity.
std::array<uchar, 4> ColourOf(const uchar *p, int bits, bool alpha)
{
    if (bits <= 16) {
        // Little-endian: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4; with alpha, a
        // clear bit 15 means fully transparent.
        const int v = p[0] | (p[1] << 8);
        return {Scale5((v >> 10) & 31), Scale5((v >> 5) & 31), Scale5(v & 31),
                uchar(alpha && !(v & 0x8000) ? 0 : 255)};
    }
    // Stored as B, G, R; a 24-bit pixel, or a 32-bit one whose header declares no alpha, is
    // opaque.
    return {p[2], p[1], p[0], uchar(bits == 32 && alpha ? p[3] : 255)};
}

} // namespace

bool TgaRowDecoder::Recognizes(const QByteArray &head)
{
    if (head.size() < HeaderBytes)
        return false;
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const int mapType = h[1];
    const int kind = h[2] & ~Encoded;
    const int entryBits = h[7];
    const int depth = h[16];
    const int alphaBits = h[17] & 15;
    // Refused: a map type above 1, type bits other than the low two and the encoded bit, kind 0, a
    // zero width or height, or more than 8 alpha bits.
    if (mapType > 1 || (h[2] & ~(Encoded | 3)) != 0 || kind == 0 || Le16(h + 12) == 0 || Le16(h + 14) == 0 ||
        alphaBits > 8)
        return false;
    if (mapType == 1 && !ColourEntryBits(entryBits))
        return false;
    switch (kind) {
    case ColourMapped:
        // A colour-mapped picture needs a non-empty map, and its indexes are one or two bytes.
        return mapType == 1 && Le16(h + 5) > 0 && (depth == 8 || depth == 16);
    case Colour:
        return ColourEntryBits(depth);
    case Grey:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

int TgaRowDecoder::Open(const QString &path)
{
    // Every per-file field is reset, so one decoder can open file after file.
    m_file.close();
    m_map.clear();
    m_whole.clear();
    m_whole.shrink_to_fit();
    m_input.clear();
    m_inputAt = 0;
    m_headerDamage.clear();
    m_badIndex = m_badIndexTold = m_dataEnded = false;
    m_packetLeft = 0;
    m_next = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("cannot open the picture"));
        return 0;
    }
    // A file shorter than the header gives a short array, which Recognizes rejects.
    const QByteArray head = m_file.read(HeaderBytes);
    if (!Recognizes(head)) {
        SetFailure(DecodeFailure::NotAPicture);
        return 0;
    }
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    const int idBytes = h[0];
    const int mapType = h[1];
    m_type = h[2] & 3;
    m_encoded = (h[2] & Encoded) != 0;
    const int mapFirst = Le16(h + 3);
    const int mapLength = Le16(h + 5);
    const int entryBits = h[7];
    m_depth = h[16];
    // Bytes per stored pixel: 15 bits round up to 2.
    m_bytes = (m_depth + 7) / 8;
    const int descriptor = h[17];
    const bool alphaBits = (descriptor & 15) != 0;
    // Bits 6 and 7 of the descriptor ask for interleaved rows.
    if (descriptor & 0xC0) {
        SetFailure(DecodeFailure::Unsupported,
                   QStringLiteral("cannot decode the picture: interleaved TGA pictures are not supported"));
        return 0;
    }
    // Without bit 5 the rows are stored bottom row first; bit 4 stores each row right to left.
    m_rightToLeft = (descriptor & 0x10) != 0;
    m_topDown = (descriptor & 0x20) != 0;
    if (!SetSize(Le16(h + 12), Le16(h + 14)))
        return 0;
    // Opacity is used only when the descriptor declares alpha bits and the pixel or map entry has
    // room for them: 16 or 32 bits, or a grey level followed by a second byte.
    if (m_type == ColourMapped)
        m_alpha = alphaBits && (entryBits == 16 || entryBits == 32);
    else if (m_type == Colour)
        m_alpha = alphaBits && (m_depth == 16 || m_depth == 32);
    else
        m_alpha = alphaBits && m_depth == 16;

    const qint64 fileBytes = m_file.size();
    const int entryBytes = (entryBits + 7) / 8;
    // For example, 256 entries of 24 bits take 768 bytes; the pixel data follows the header, the
    // id field and the map.
    const qint64 mapBytes = mapType == 1 ? qint64(mapLength) * entryBytes : 0;
    m_dataOffset = HeaderBytes + idBytes + mapBytes;
    if (m_type == ColourMapped) {
        // The map's entries from its first index on; indexes below it have no colour either.
        m_mapFirst = mapFirst;
        // Entries the file cuts off stay opaque black.
        m_map.assign(size_t(mapLength), {0, 0, 0, 255});
        const QByteArray map = m_file.seek(HeaderBytes + idBytes) ? m_file.read(mapBytes) : QByteArray();
        // Only entries that lie wholly inside the bytes read are filled.
        for (int i = 0; i < mapLength && qint64(i + 1) * entryBytes <= map.size(); ++i)
            m_map[size_t(i)] = ColourOf(reinterpret_cast<const uchar *>(map.constData()) + i * entryBytes,
                                        entryBits, m_alpha);
    }
    const qint64 pixels = qint64(m_width) * m_height;
    // Raw data must reach offset + pixels * bytes; encoded data has no known length, so only its
    // offset is checked. Open still succeeds; the text is reported later.
    if (m_dataOffset > fileBytes || (!m_encoded && m_dataOffset + pixels * m_bytes > fileBytes))
        m_headerDamage = QStringLiteral("file ends early: the header gives %1 bytes, the file has %2")
                             .arg(m_dataOffset + (m_encoded ? 0 : pixels * m_bytes))
                             .arg(fileBytes);
    // Encoded rows stored bottom row first come out last: the picture's stored pixels are kept.
    if (m_encoded && !m_topDown && !FitsInBudget(pixels * m_bytes))
        return 0;
    return 1;
}

bool TgaRowDecoder::NextByte(uchar &byte)
{
    // Refilled once consumed; an empty read, at end of file or on failure, ends the data.
    if (m_inputAt == m_input.size()) {
        m_input.resize(InputBytes);
        const qint64 got = m_file.read(reinterpret_cast<char *>(m_input.data()), qint64(InputBytes));
        m_input.resize(size_t(std::max<qint64>(got, 0)));
        m_inputAt = 0;
        if (m_input.empty())
            return false;
    }
    byte = m_input[m_inputAt++];
    return true;
}

// The next pixels of run-length encoded data, as stored; packets may run on from one row to the
// next. False once the data has ended before them: what it does not reach is black.
bool TgaRowDecoder::DecodeRuns(uchar *stored, qint64 pixels)
{
    const size_t bytes = size_t(m_bytes);
    qint64 done = 0;
    while (done < pixels && !m_dataEnded) {
        // Packet header: top bit set means one pixel repeated, low seven bits are the count minus
        // one, so 0x83 repeats 4 pixels and 0x05 gives 6 raw pixels. The packet's state lives in
        // members, so a packet can span rows and calls.
        if (m_packetLeft == 0) {
            uchar header = 0;
            if (!NextByte(header)) {
                m_dataEnded = true;
                break;
            }
            m_packetRun = (header & 0x80) != 0;
            m_packetLeft = (header & 0x7f) + 1;
            for (size_t i = 0; m_packetRun && i < bytes; ++i) {
                if (!NextByte(m_runPixel[i])) {
                    m_dataEnded = true;
                    break;
                }
            }
            if (m_dataEnded)
                break;
        }
        // Takes what is left of the packet or what this call still needs, whichever is smaller.
        const int take = int(std::min<qint64>(m_packetLeft, pixels - done));
        uchar *out = stored + size_t(done) * bytes;
        if (m_packetRun) {
            for (int i = 0; i < take; ++i, out += bytes)
                std::memcpy(out, m_runPixel.data(), bytes);
        } else {
            for (size_t i = 0; i < size_t(take) * bytes; ++i) {
                if (!NextByte(out[i])) {
                    m_dataEnded = true;
                    break;
                }
            }
            if (m_dataEnded)
                break;
        }
        m_packetLeft -= take;
        done += take;
    }
    if (done < pixels) {
        // A pixel cut in the middle is not kept either.
        std::memset(stored + size_t(done) * bytes, 0, size_t(pixels - done) * bytes);
        return false;
    }
    return true;
}

void TgaRowDecoder::ToRgb(const uchar *stored, uchar *rgb)
{
    // Without a background, or without opacity, colour channels are kept and opacity dropped.
    const bool over = m_alpha && m_options.background.isValid();
    const int under[3] = {m_options.background.red(), m_options.background.green(),
                          m_options.background.blue()};
    // Right-to-left rows are read from their last stored pixel backwards, so the output runs left
    // to right.
    const int step = m_rightToLeft ? -m_bytes : m_bytes;
    const uchar *p = stored + (m_rightToLeft ? size_t(m_width - 1) * size_t(m_bytes) : 0);
    for (int x = 0; x < m_width; ++x, p += step, rgb += 3) {
        std::array<uchar, 4> c;
        if (m_type == Grey) {
            c = {p[0], p[0], p[0], uchar(m_alpha ? p[1] : 255)};
        } else if (m_type == Colour) {
            c = ColourOf(p, m_depth, m_alpha);
        } else {
            // Indexes count from the map's first index: with a first index of 16, stored 20 is
            // entry 4, and stored 10 falls outside and becomes black.
            const int index = (m_bytes == 1 ? p[0] : Le16(p)) - m_mapFirst;
            if (index >= 0 && index < int(m_map.size())) {
                c = m_map[size_t(index)];
            } else {
                c = {0, 0, 0, 255};
                m_badIndex = true;
            }
        }
        if (over) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = uchar((c[size_t(i)] * c[3] + under[i] * (255 - c[3]) + 127) / 255);
        } else {
            rgb[0] = c[0];
            rgb[1] = c[1];
            rgb[2] = c[2];
        }
    }
}

bool TgaRowDecoder::ReportBadIndexes()
{
    // Bad indexes are reported at most once per file.
    if (!m_badIndex || m_badIndexTold)
        return true;
    m_badIndexTold = true;
    return Damaged(QStringLiteral("colour indexes outside the colour map"));
}

int TgaRowDecoder::ReadRows(uchar *rgb, int rows)
{
    // A closed file means Open failed or was never called.
    if (!m_file.isOpen() || rows > m_height - m_next) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("no more rows"));
        return 0;
    }
    // Header damage is reported once, at the first call.
    if (!m_headerDamage.isEmpty()) {
        const QString damage = m_headerDamage;
        m_headerDamage.clear();
        if (!Damaged(damage))
            return 0;
    }
    if (Cancelled()) {
        SetFailure(DecodeFailure::Cancelled);
        return 0;
    }
    const size_t stride = size_t(m_width) * size_t(m_bytes);
    const size_t rowBytes = size_t(m_width) * 3;
    bool ended = false;
    if (!m_encoded) {
        // The rows of this block, stored in one span of the file (the bottom one first unless
        // the picture is stored from the top).
        const qint64 first = m_topDown ? m_next : m_height - m_next - rows;
        // Bytes the file does not have stay zero.
        m_stored.assign(stride * size_t(rows), 0);
        if (m_file.seek(m_dataOffset + qint64(first) * qint64(stride)))
            m_file.read(reinterpret_cast<char *>(m_stored.data()), qint64(m_stored.size()));
        for (int r = 0; r < rows; ++r)
            ToRgb(m_stored.data() + stride * size_t(m_topDown ? r : rows - 1 - r),
                  rgb + rowBytes * size_t(r));
    } else if (m_topDown) {
        m_stored.resize(stride);
        // Later calls go on from the packet and buffer state left by the previous one.
        if (m_next == 0)
            m_file.seek(m_dataOffset);
        for (int r = 0; r < rows; ++r) {
            // Once the data has ended, every later row decodes as zero bytes.
            if (!DecodeRuns(m_stored.data(), m_width))
                ended = true;
            ToRgb(m_stored.data(), rgb + rowBytes * size_t(r));
        }
    } else {
        // Stored bottom row first, the picture must be decoded whole before its top row; Open
        // checked that this fits the budget. Output row m_next + r is stored row height - 1 -
        // (m_next + r).
        if (m_whole.empty()) {
            m_whole.assign(stride * size_t(m_height), 0);
            m_file.seek(m_dataOffset);
            ended = !DecodeRuns(m_whole.data(), qint64(m_width) * m_height);
        }
        for (int r = 0; r < rows; ++r)
            ToRgb(m_whole.data() + stride * size_t(m_height - 1 - (m_next + r)), rgb + rowBytes * size_t(r));
    }
    // Data that ended early fails the picture unless damaged pictures are kept.
    if (ended && !Damaged(QStringLiteral("file ends early")))
        return 0;
    if (!ReportBadIndexes())
        return 0;
    m_next += rows;
    // The whole stored picture is freed once its last row is handed out.
    if (m_next == m_height) {
        m_whole.clear();
        m_whole.shrink_to_fit();
    }
    return 1;
}
