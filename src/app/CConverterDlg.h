#pragma once

#include "ConversionSettings.h"
#include "MainDialogControls.h"
#include "MainDialogFields.h"
#include "SharedFolders.h"

#include <QDialog>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <memory>
#include <optional>

class BatchCommand;
class COutputStatusBar;
class FileManagerLauncher;
class PictureInfoReader;
class PictureSelector;
class QPushButton;
class SinglePictureCommand;

// The main window (dialog 102): settings, the single-picture commands, the batch folders, the
// status bar with its Open button. The dialog is the view that wires its parts: the controls
// (MainDialogControls), the data exchange (MainDialogFields), choosing the picture
// (PictureSelector), Convert (SinglePictureCommand), the batch (BatchCommand) and Preview
// (PreviewCommand); it keeps the window's own events, the folder choosers and the Open button.
//
// Every control is a direct child whose object name is its numeric id (also in the "controlId"
// property), so GetDlgItem(id) or findChild<QLineEdit *>("1008") finds it; the Open button
// ("28912") is a child of the status bar ("0").
//
// Threads: everything runs on the dialog's thread except the background work (the batch, the single
// picture's conversion, reading a picture's information, decoding a preview), each a task
// (BackgroundTask) on the dialog's own pool, which closing waits for a bounded time. The folders
// and the last output live in SharedFolders, which locks every access; the batch worker reads the
// folders through its readers. Controls, the status text and the Open button belong to the
// dialog's thread: the tasks reach them only through their promises, and never wait for the
// dialog.
//
// Convert is one step for the user, as a modal one would be: while its worker runs, the dialog's
// controls are disabled (the window keeps painting), Escape or the status bar's cancel button
// cancels it, and after ProgressDelay a progress bar shows how far it is.
class CConverterDlg : public QDialog
{
    Q_OBJECT

public:
    enum ControlId
    {
        IdPicturePath = 1000,
        IdChoosePicture = 1001,
        IdConvert = 1002,
        IdSourceFolder = 1003,
        IdChooseSource = 1004,
        IdBatch = 1005,
        IdModeHtml = 1006,
        IdModeTable = 1007,
        IdFill = 1008,
        IdOutputFolder = 1009,
        IdChooseOutput = 1010,
        IdFontSize = 1011,
        IdInfo = 1012,
        IdModeTxt = 1013,
        IdPreview = 1014,
        IdOutputWidth = 1016,
        IdAllFrames = 1017,
        IdOpen = 28912,
    };
    // The fill field takes one character of width 2 (CJK) or two of width 1 (ASCII).
    static constexpr int FillLimit = MainDialogFields::FillLimit;
    // The output width field takes at most this many digits.
    static constexpr int OutputWidthDigits = 5;
    // A conversion that takes longer than this shows its progress; quicker ones look as if done
    // at once.
    static constexpr std::chrono::milliseconds ProgressDelay{300};
    // How long closing waits for the background tasks.
    static constexpr std::chrono::milliseconds ShutdownTimeout{1500};

    explicit CConverterDlg(QWidget *parent = nullptr);
    ~CConverterDlg() override;

    // Data exchange (MainDialogFields::Exchange). load = true reads the members from the controls
    // in tab order and stops at the first refused field (message box, focus and selection on the
    // field); returns false when something was refused. load = false shows the members.
    bool UpdateData(bool load = true) { return m_fields->Exchange(load); }

    // Starts reading path's information on a worker (PictureSelector). pictureRead reports the
    // end. Returns 1 (the read was started).
    int SelectPicture(const QString &path);
    // What dropping a file or folder on the window does: a dropped folder becomes the source and
    // output folder of a batch, a file is read as the picture (SelectPicture). 1 when taken or
    // being read, 0 otherwise (also while a batch or a Convert runs); then nothing changes.
    int OpenPath(const QString &dropped);
    // The worker that reads pictures' information; tests replace its read function.
    PictureInfoReader *InfoReader() const;

    // The control with the given id (GetDlgItem), nullptr when there is none.
    QWidget *GetDlgItem(int id) const;
    COutputStatusBar *StatusBar() const { return m_ui.statusBar; }
    QPushButton *OpenButton() const { return m_openButton; }

    // Status bar part 0. Dialog thread only.
    Q_INVOKABLE void SetStatusText(const QString &text);
    QString StatusText() const;
    // Shows or hides the Open button. Dialog thread only.
    Q_INVOKABLE void SetOpenButtonVisible(bool visible);

    // Members as last loaded or set. The folders and the last output are SharedFolders'.
    QString PicturePath() const { return m_fields->PicturePath(); }
    int Mode() const { return m_fields->Mode(); }
    QString FillText() const { return m_fields->FillText(); }
    quint32 FontSize() const { return m_fields->FontSize(); }
    std::optional<int> OutputWidth() const { return m_fields->OutputWidth(); }
    ConversionSettings Settings() const { return m_fields->Settings(); }
    QString GetSourceFolder() const { return m_folders.Source(); }
    QString GetOutputFolder() const { return m_folders.Output(); }
    void SetSourceFolder(const QString &folder) { m_folders.SetSource(folder); }
    void SetOutputFolder(const QString &folder) { m_folders.SetOutput(folder); }
    QString GetLastOutputFolder() const { return m_folders.LastOutputFolder(); }
    QString GetLastOutputFile() const { return m_folders.LastOutputFile(); }
    void SetLastOutput(const QString &folder, const QString &file) { m_folders.SetLastOutput(folder, file); }

    // The launcher behind the Open button; replaceable so tests can observe it.
    void SetFileManagerLauncher(std::unique_ptr<FileManagerLauncher> launcher);
    FileManagerLauncher *Launcher() const { return m_launcher.get(); }

    // The Open button's command: the last output file selected in the file manager, or the last
    // output folder alone; with nothing behind it the button hides itself. When nothing can show
    // it, a message box says so.
    void OpenLastOutput();
    // That message, for path.
    static QString NotOpenedText(const QString &path);

    // The batch, with its state (BatchRunning, BatchThread).
    BatchCommand *Batch() const { return m_batch; }
    // The single picture's Convert.
    SinglePictureCommand *Conversion() const { return m_convert; }
    // Cancels the running Convert (Escape and the cancel button do this).
    void CancelConversion();
    // True when closing could not stop a task in time: it is still running, and the process
    // should end without waiting for it.
    bool WorkersLeftRunning() const { return m_workersLeftRunning; }

signals:
    // A picture's information was read: ok 1 when path was taken as the picture, 0 when it is not
    // a picture.
    void pictureRead(const QString &path, int ok);

protected:
    // Closing abandons a running conversion and batch and waits a bounded time for every task,
    // which never waits for the window.
    void done(int result) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void OnChooseSourceFolder();
    void OnChooseOutputFolder();
    void OnPreview();
    // The Open button shows while there is a last output and no Convert runs: computed from
    // those, never remembered, so neither command's end can undo the other's.
    void UpdateOpenButton();
    // A running Convert's progress first; the batch's shows again when it ends.
    void UpdateProgress();
    void StopWorkersAndWait();
    void ShowAboutBox();
    void ShowNotOpened(const QString &path);

    MainDialogControls m_ui; // every control by name, filled once
    QPushButton *m_openButton = nullptr;
    // The folders and the last output, shared with the batch worker.
    SharedFolders m_folders;
    // Where every task runs; gone (waiting for its tasks) before the folders they read.
    QThreadPool m_pool;
    // Gone before the dialog deletes its controls, whose focus changes it watches.
    std::unique_ptr<MainDialogFields> m_fields;
    std::unique_ptr<FileManagerLauncher> m_launcher;
    PictureSelector *m_picture = nullptr;
    SinglePictureCommand *m_convert = nullptr;
    BatchCommand *m_batch = nullptr;
    bool m_workersLeftRunning = false;
};
