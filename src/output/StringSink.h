#pragma once

#include "OutputSink.h"

// Collects the whole output in memory with bare line feeds.
class StringSink : public OutputSink
{
public:
    explicit StringSink(QByteArray &out) : m_out(out) {}

    QByteArray LineEnd() const override { return QByteArrayLiteral("\n"); }
    bool Begin(qsizetype expectedBytes) override;
    bool Append(const char *data, qsizetype size) override;
    bool Finish() override { return true; }
    void Abort() override {}

private:
    QByteArray &m_out;
};
