/*
 * Reads the picture's header to learn how many output rows to expect, then runs a converter set up
 * from the stored settings, sharing the worker's cancel flag and row counter with it. It reports
 * the outcome once through finished(). Both counters are written here and read by RowsDone() and
 * Rows() from other threads.
 */
#include "ConversionWorker.h"

#include "CPictureConverter.h"
#include "PictureInfo.h"
#include "PictureSource.h"

ConversionWorker::ConversionWorker(const ConversionSettings &settings, const QString &picturePath,
                                   const QString &outputPath)
    : m_settings(settings), m_picturePath(picturePath), m_outputPath(outputPath)
{
}

void ConversionWorker::Run()
{
    // The header alone, as for the window's information line: the progress counts output rows.
    PictureInfo info;
    // When the header cannot be read, m_rows stays 0, so progress has no total; the conversion
    // below still runs and reports its own failure.
    if (PictureSource::Info(m_picturePath, info, true, CancelFlag()))
        m_rows.store(m_settings.OutputSizeFor(QSize(int(info.width), int(info.height))).height(),
                     std::memory_order_relaxed);
    CPictureConverter converter;
    m_settings.ApplyTo(converter);
    converter.SetCancelFlag(CancelFlag());
    converter.SetProgressCounter(&m_rowsDone);
    // A cancellation during the header read skips the conversion, so converted is 0 and cancelled
    // is true.
    const int converted = IsCancelled() ? 0 : converter.ConvertToFile(m_picturePath, m_outputPath);
    emit finished(converted, converted == 0 && IsCancelled(),
                  converted ? DecodeFailure::None : converter.Failure());
}
