#pragma once

#include "DecodeError.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class RowDecoder;

// Runs a decoder on a thread of its own, a few blocks of rows ahead of the caller, so decoding
// overlaps whatever the caller does with the rows (formatting, writing). The ring holds a fixed
// number of blocks; the decoder waits while all are full and the caller waits while all are
// empty. When no thread can be started, blocks are decoded on the caller's thread instead.
class DecodeAheadRing
{
public:
    // The decoder must be opened and outlive the ring.
    DecodeAheadRing(RowDecoder &decoder, int blocks, int rowsPerBlock);
    ~DecodeAheadRing();
    DecodeAheadRing(const DecodeAheadRing &) = delete;
    DecodeAheadRing &operator=(const DecodeAheadRing &) = delete;

    // Starts decoding; the decoder stops at its next row once its options' cancel flag turns
    // true. 0 when the ring's memory cannot be had.
    int Start();
    // The next block of rows (*rows of them, Width() * 3 bytes each), valid until the next call;
    // nullptr after the last row, on a decoding error or once cancel turns true.
    const uchar *NextBlock(int *rows, const std::atomic_bool *cancel);
    // Stops the decoder (at its next row) and waits for its thread.
    void Stop();
    // The decoder's failure, once NextBlock() gave nullptr for one.
    DecodeError Error() const;

private:
    void Run();
    int RowsOfBlock(int index) const;

    RowDecoder &m_decoder;
    const int m_blocks;
    const int m_rowsPerBlock;
    const int m_totalBlocks;
    size_t m_blockBytes = 0;
    std::vector<uchar> m_buffer;

    mutable std::mutex m_mutex;
    std::condition_variable m_filled;
    std::condition_variable m_emptied;
    int m_decoded = 0;  // blocks the decoder has finished
    int m_released = 0; // blocks the caller is done with
    int m_handed = 0;   // blocks handed to the caller
    bool m_failed = false;
    DecodeError m_error;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
    bool m_inline = false;
};
