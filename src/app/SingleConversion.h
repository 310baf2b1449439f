#pragma once

#include "ConversionSettings.h"
#include "DecodeFailure.h"
#include "WorkerRunner.h"

#include <QObject>
#include <QString>
#include <chrono>

// Owns the background work of the window's single-picture Convert: one ConversionWorker at a time,
// run by a WorkerRunner as the batch's workers are. The window starts and cancels conversions here
// and hears of their end through finished, which comes on the object's thread.
//
// States: idle; running; cancelling (asked to stop, waiting for the worker to say how it ended,
// which it does within a row of the picture once decoding is over). Shutdown abandons the
// conversion: idle at once, and nothing more is reported.
class SingleConversion : public QObject
{
    Q_OBJECT

public:
    enum Outcome
    {
        Converted,
        Failed,
        Cancelled,
    };
    Q_ENUM(Outcome)

    explicit SingleConversion(QObject *parent = nullptr);

    void SetThreadFactory(WorkerRunner::ThreadFactory factory);

    // Starts converting picturePath into outputPath; false (and idle) when a conversion is
    // already running or its thread could not start.
    bool Start(const ConversionSettings &settings, const QString &picturePath, const QString &outputPath);
    // Running to cancelling; finished follows, with Cancelled unless the output was complete
    // before the worker saw the request.
    void Cancel();
    // Running or cancelling to idle at once: the worker is cancelled and reports nothing more.
    void Abandon() { m_runner.Abandon(); }
    // Abandons the conversion and waits for every worker thread up to timeout; false when one
    // still runs then.
    bool Shutdown(std::chrono::milliseconds timeout = WorkerRunner::ShutdownTimeout);

    bool IsIdle() const { return m_runner.IsIdle(); }
    bool IsCancelling() const { return !IsIdle() && m_cancelling; }
    // The running conversion's progress: rows converted, of Rows() (0 when the picture's size is
    // unknown).
    int RowsDone() const;
    int Rows() const;

signals:
    // failure is the kind of a Failed outcome (None for a failed write).
    void finished(SingleConversion::Outcome outcome, DecodeFailure failure);

private:
    WorkerRunner m_runner;
    bool m_cancelling = false;
};
