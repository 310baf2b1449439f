/*
 * Begin empties the caller's array and reserves the exact size; appends never fail.
 */
#include "StringSink.h"

bool StringSink::Begin(qsizetype expectedBytes)
{
    m_out.clear();
    m_out.reserve(expectedBytes);
    return true;
}

bool StringSink::Append(const char *data, qsizetype size)
{
    m_out.append(data, size);
    return true;
}
