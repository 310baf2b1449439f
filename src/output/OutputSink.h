#pragma once

#include <QByteArray>
#include <QString>

// Where a conversion's bytes go. A sink is used for one conversion: Begin, Append..., then
// Finish on success or Abort on failure.
class OutputSink
{
public:
    virtual ~OutputSink() = default;

    // The line end the sink's format wants for every line feed of the output.
    virtual QByteArray LineEnd() const = 0;
    // expectedBytes is the exact size of the output, for sinks that can reserve room.
    virtual bool Begin(qsizetype expectedBytes) = 0;
    virtual bool Append(const char *data, qsizetype size) = 0;
    bool Append(const QByteArray &bytes) { return Append(bytes.constData(), bytes.size()); }
    virtual bool Finish() = 0;
    virtual void Abort() = 0;
    virtual QString ErrorString() const { return {}; }
};
