#pragma once

#include "BackgroundWorker.h"
#include "ConversionSettings.h"
#include "DecodeFailure.h"

#include <QString>
#include <atomic>

// Converts one picture into one output file, on a thread of its own, with the settings taken when
// the worker is made. Cancelled, the conversion stops within a row and writes nothing: an earlier
// output stays as it was.
class ConversionWorker : public BackgroundWorker
{
    Q_OBJECT

public:
    ConversionWorker(const ConversionSettings &settings, const QString &picturePath,
                     const QString &outputPath);

    void Run() override;

    // Picture rows converted so far, of Rows() output rows (0 until the header is read, and when
    // it cannot be); read from any thread while the work runs.
    int RowsDone() const { return m_rowsDone.load(std::memory_order_relaxed); }
    int Rows() const { return m_rows.load(std::memory_order_relaxed); }

signals:
    // converted is 1 when the output was written, 0 otherwise; cancelled tells that the work
    // stopped because it was cancelled (a cancellation that came too late leaves converted 1);
    // failure is the converter's kind of failure (None for a failed write).
    void finished(int converted, bool cancelled, DecodeFailure failure);

private:
    ConversionSettings m_settings;
    QString m_picturePath;
    QString m_outputPath;
    std::atomic<int> m_rowsDone{0};
    std::atomic<int> m_rows{0};
};
