#pragma once

// Descriptors 0 to 2 as a program expects them at start. A program started with one of them
// closed (">&-") would see the next file it opens take that number: Qt's event descriptor would
// receive the output meant for standard output, or an output file Qt's warnings.
class StandardDescriptors
{
public:
    // Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Call first thing in main.
    static void OpenClosed();
};
