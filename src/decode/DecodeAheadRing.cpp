/*
 * Keeps a decoder a few blocks of rows ahead of the caller in a ring of fixed slots: Run fills
 * block index into slot index % m_blocks, and NextBlock hands blocks out in the same order. Under
 * m_mutex, m_decoded tells the caller which blocks are ready, and m_released tells the decoder
 * which slots it may overwrite. The destructor calls Stop, so the thread is joined before the
 * buffer goes.
 */
#include "DecodeAheadRing.h"

#include "RowDecoder.h"

#include <chrono>
#include <new>
#include <system_error>

DecodeAheadRing::DecodeAheadRing(RowDecoder &decoder, int blocks, int rowsPerBlock)
    : m_decoder(decoder), m_blocks(blocks), m_rowsPerBlock(rowsPerBlock),
      m_totalBlocks((decoder.Height() + rowsPerBlock - 1) / rowsPerBlock)
{
}

DecodeAheadRing::~DecodeAheadRing()
{
    Stop();
}

int DecodeAheadRing::RowsOfBlock(int index) const
{
    // The last block takes what is left: a height of 1000 in blocks of 64 gives 16 blocks, the
    // last of 1000 - 15 * 64 = 40 rows.
    return std::min(m_rowsPerBlock, m_decoder.Height() - index * m_rowsPerBlock);
}

int DecodeAheadRing::Start()
{
    m_blockBytes = static_cast<size_t>(m_decoder.Width()) * 3 * static_cast<size_t>(m_rowsPerBlock);
    try {
        m_buffer.assign(m_blockBytes * static_cast<size_t>(m_blocks), m_decoder.BufferFill());
    } catch (const std::bad_alloc &) {
        return 0;
    }
    m_decoder.SetStopFlag(&m_stop);
    try {
        m_thread = std::thread(&DecodeAheadRing::Run, this);
    } catch (const std::system_error &) {
        m_inline = true; // no thread to be had: decode on the caller's thread
    }
    return 1;
}

void DecodeAheadRing::Run()
{
    for (int index = 0; index < m_totalBlocks; ++index) {
        {
            std::unique_lock lock(m_mutex);
            // The decoder may run at most m_blocks ahead of what the caller has released: with 3
            // blocks and block 0 still held, blocks 1 and 2 may be decoded, but block 3, which
            // reuses slot 0, waits.
            m_emptied.wait(lock, [&] { return index - m_released < m_blocks || m_stop.load(); });
            if (m_stop.load())
                return;
        }
        uchar *block = m_buffer.data() + static_cast<size_t>(index % m_blocks) * m_blockBytes;
        int ok = 0;
        try {
            ok = m_decoder.ReadRows(block, RowsOfBlock(index));
        } catch (const std::bad_alloc &) {
            // Nothing may leave this thread: the failure is the conversion's.
            m_decoder.SetFailure(DecodeFailure::OutOfMemory);
        }
        // Decoding ran outside the lock, so the caller can take earlier blocks meanwhile.
        std::lock_guard lock(m_mutex);
        if (!ok) {
            m_failed = true;
            m_error = m_decoder.Error();
            m_filled.notify_all();
            return;
        }
        m_decoded = index + 1;
        m_filled.notify_all();
    }
}

const uchar *DecodeAheadRing::NextBlock(int *rows, const std::atomic_bool *cancel)
{
    *rows = 0;
    if (m_buffer.empty() || m_handed >= m_totalBlocks)
        return nullptr;
    const int index = m_handed;
    uchar *block = m_buffer.data() + static_cast<size_t>(index % m_blocks) * m_blockBytes;
    if (m_inline) {
        if (cancel && cancel->load())
            return nullptr;
        int ok = 0;
        try {
            ok = m_decoder.ReadRows(block, RowsOfBlock(index));
        } catch (const std::bad_alloc &) {
            m_decoder.SetFailure(DecodeFailure::OutOfMemory);
        }
        if (!ok) {
            m_failed = true;
            m_error = m_decoder.Error();
            return nullptr;
        }
    } else {
        std::unique_lock lock(m_mutex);
        // The block handed out last is free again.
        m_released = index;
        m_emptied.notify_all();
        // Waits in short steps so a cancellation is seen while the decoder is busy.
        while (m_decoded <= index && !m_failed) {
            if (cancel && cancel->load())
                return nullptr;
            m_filled.wait_for(lock, std::chrono::milliseconds(50));
        }
        // Left the loop on a failure before this block was decoded.
        if (m_decoded <= index)
            return nullptr;
    }
    ++m_handed;
    *rows = RowsOfBlock(index);
    return block;
}

void DecodeAheadRing::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that a decoder between testing the predicate and waiting cannot
        // miss the wake-up.
        m_stop = true;
        m_emptied.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    // Once the buffer is freed, NextBlock gives nullptr straight away.
    m_buffer.clear();
    m_buffer.shrink_to_fit();
}

DecodeError DecodeAheadRing::Error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}
