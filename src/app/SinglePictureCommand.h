#pragma once

#include "MainDialogControls.h"
#include "SingleConversion.h"

#include <QObject>
#include <QString>
#include <chrono>

class COutputStatusBar;
class ConversionPresenter;
class MainDialogFields;
class QWidget;
class SharedFolders;

// The window's Convert: checks the settings, converts the picture next to itself on a worker while
// the window looks as during one modal step, and says how it ended. A converted picture becomes the
// last output; a failed one leaves none; a cancelled one keeps the earlier output.
class SinglePictureCommand : public QObject
{
    Q_OBJECT

public:
    SinglePictureCommand(QWidget *window, const MainDialogControls &ui, MainDialogFields &fields,
                         SharedFolders &folders, QObject *parent = nullptr);

    // The Convert button; does nothing while a conversion runs.
    void Run();
    // Escape and the status bar's cancel button.
    void Cancel();
    // Closing: the conversion reports nothing more and the controls are given back.
    void Abandon();
    bool Shutdown(std::chrono::milliseconds timeout) { return m_conversion->Shutdown(timeout); }

    bool IsIdle() const { return m_conversion->IsIdle(); }
    SingleConversion *Conversion() const { return m_conversion; }
    // Shows the running conversion's progress; false when it shows none.
    bool ShowProgress();

signals:
    // The last output or whether a conversion runs changed.
    void OutputChanged();
    void ProgressChanged();

private:
    void End(SingleConversion::Outcome outcome, DecodeFailure failure);

    COutputStatusBar *m_statusBar;
    MainDialogFields &m_fields;
    SharedFolders &m_folders;
    SingleConversion *m_conversion;
    ConversionPresenter *m_view;
    QString m_pictureName; // as shown
    QString m_outputPath;
};
