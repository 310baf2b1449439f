#include "UprightRowDecoder.h"

#include "ExifOrientation.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Stored rows read at a time while the whole picture is decoded.
constexpr int WholeBlockRows = 16;
} // namespace

UprightRowDecoder::UprightRowDecoder(std::unique_ptr<RowDecoder> stored) : m_stored(std::move(stored))
{
}

int UprightRowDecoder::Open(const QString &)
{
    m_turn = m_stored->Orientation();
    const bool swaps = ExifOrientation::SwapsSides(m_turn);
    m_width = swaps ? m_stored->Height() : m_stored->Width();
    m_height = swaps ? m_stored->Width() : m_stored->Height();
    m_orientation = 1;
    m_next = 0;
    if (!ExifOrientation::KeepsRows(m_turn) && !FitsInBudget(HeldBytes() + m_stored->HeldBytes()))
        return 0;
    return 1;
}

int UprightRowDecoder::ScaleDown(int factor)
{
    const int scaled = m_stored->ScaleDown(factor);
    if (scaled > 1)
        Open(QString()); // smaller: the budget that held the picture holds it still
    return scaled;
}

bool UprightRowDecoder::Streams() const
{
    return ExifOrientation::KeepsRows(m_turn) && m_stored->Streams();
}

qint64 UprightRowDecoder::HeldBytes() const
{
    if (ExifOrientation::KeepsRows(m_turn))
        return m_stored->HeldBytes();
    return qint64(m_width) * m_height * 3;
}

bool UprightRowDecoder::ReadWhole()
{
    const int width = m_stored->Width();
    const int height = m_stored->Height();
    const size_t rowBytes = size_t(width) * 3;
    m_pixels.reset(new (std::nothrow) uchar[rowBytes * size_t(height)]);
    if (!m_pixels) {
        SetFailure(DecodeFailure::OutOfMemory);
        return false;
    }
    for (int y = 0; y < height; y += WholeBlockRows) {
        if (!m_stored->ReadRows(m_pixels.get() + rowBytes * size_t(y),
                                std::min(WholeBlockRows, height - y))) {
            m_error = m_stored->Error();
            m_pixels.reset();
            return false;
        }
    }
    m_warning = m_stored->Warning();
    return true;
}

int UprightRowDecoder::ReadRows(uchar *rgb, int rows)
{
    if (rows > m_height - m_next) {
        SetFailure(DecodeFailure::Unreadable, QStringLiteral("no more rows"));
        return 0;
    }
    m_stored->SetStopFlag(m_stop);
    const size_t rowBytes = size_t(m_width) * 3;
    if (ExifOrientation::KeepsRows(m_turn)) {
        if (!m_stored->ReadRows(rgb, rows)) {
            m_error = m_stored->Error();
            return 0;
        }
        m_warning = m_stored->Warning(); // the damage of a kept picture
        if (m_turn == 2) {
            for (int r = 0; r < rows; ++r) {
                uchar *left = rgb + rowBytes * size_t(r);
                uchar *right = left + rowBytes - 3;
                for (; left < right; left += 3, right -= 3)
                    std::swap_ranges(left, left + 3, right);
            }
        }
        m_next += rows;
        return 1;
    }

    if (!m_pixels && !ReadWhole())
        return 0;
    // Every upright row is a line of stored pixels: where it starts and the step from one pixel
    // to the next, in bytes.
    const qint64 storedWidth = m_stored->Width();
    const qint64 storedHeight = m_stored->Height();
    const qint64 storedRow = storedWidth * 3;
    for (int r = 0; r < rows; ++r) {
        if (Cancelled()) {
            SetFailure(DecodeFailure::Cancelled);
            return 0;
        }
        const qint64 y = m_next + r;
        qint64 start = 0;
        qint64 step = 0;
        switch (m_turn) {
        case 3: // turned half round: the stored rows from the bottom, each from its right end
            start = (storedHeight - 1 - y) * storedRow + (storedWidth - 1) * 3;
            step = -3;
            break;
        case 4: // upside down: the stored rows from the bottom
            start = (storedHeight - 1 - y) * storedRow;
            step = 3;
            break;
        case 5: // the stored columns from the left, each downwards
            start = y * 3;
            step = storedRow;
            break;
        case 6: // a quarter clockwise: the stored columns from the left, each upwards
            start = (storedHeight - 1) * storedRow + y * 3;
            step = -storedRow;
            break;
        case 7: // the stored columns from the right, each upwards
            start = (storedHeight - 1) * storedRow + (storedWidth - 1 - y) * 3;
            step = -storedRow;
            break;
        default: // 8, a quarter anticlockwise: the stored columns from the right, each downwards
            start = (storedWidth - 1 - y) * 3;
            step = storedRow;
            break;
        }
        const uchar *pixels = m_pixels.get();
        uchar *out = rgb + rowBytes * size_t(r);
        for (int x = 0; x < m_width; ++x, start += step, out += 3) {
            out[0] = pixels[start];
            out[1] = pixels[start + 1];
            out[2] = pixels[start + 2];
        }
    }
    m_next += rows;
    if (m_next == m_height)
        m_pixels.reset(); // every row is out: the memory goes back at once
    return 1;
}
