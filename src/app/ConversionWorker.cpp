#include "ConversionWorker.h"

#include "CPictureConverter.h"

ConversionWorker::ConversionWorker(const ConversionSettings &settings, const QString &picturePath,
                                   const QString &outputPath)
    : m_settings(settings), m_picturePath(picturePath), m_outputPath(outputPath)
{
}

void ConversionWorker::Run()
{
    CPictureConverter converter;
    m_settings.ApplyTo(converter);
    converter.SetCancelFlag(CancelFlag());
    converter.SetProgressCounter(&m_rowsDone);
    const int converted = IsCancelled() ? 0 : converter.ConvertToFile(m_picturePath, m_outputPath);
    emit Finished(converted, converted == 0 && IsCancelled());
}
