#pragma once

#include "ConversionSettings.h"
#include "MainDialogControls.h"
#include "PictureInfo.h"
#include "SharedFolders.h"
#include "SingleConversion.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class BatchController;
class BatchPresenter;
class ConversionPresenter;
class COutputStatusBar;
class FileManagerLauncher;
class PictureInfoReader;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The main window (dialog 102): settings, the single-picture commands, the batch folders, the
// status bar with its Open button.
//
// Every control is a direct child whose object name is its numeric id (also in the "controlId"
// property), so GetDlgItem(id) or findChild<QLineEdit *>("1008") finds it; the Open button
// ("28912") is a child of the status bar ("0").
//
// Threads: everything runs on the dialog's thread except the workers: the batch's, which
// BatchController owns, and the single picture's, which SingleConversion owns. sourceFolder,
// outputFolder, LastOutputFolder and LastOutputFile live in SharedFolders, which locks every
// access; the batch worker reads the folders through its readers. Controls, the status text and the Open
// button belong to the dialog's thread: the workers reach them only through queued signals, and never wait
// for the dialog.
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
        IdOpen = 28912,
    };
    // The fill field takes one character of width 2 (CJK) or two of width 1 (ASCII).
    static constexpr int FillLimit = 2;
    // The output width field takes at most this many digits.
    static constexpr int OutputWidthDigits = 5;
    // A conversion that takes longer than this shows its progress; quicker ones look as if done
    // at once.
    static constexpr std::chrono::milliseconds ProgressDelay{300};

    explicit CConverterDlg(QWidget *parent = nullptr);
    ~CConverterDlg() override;

    // Data exchange. load = true reads the members from the controls in tab order and stops at the
    // first refused field (message box, focus and selection on the field); members before it are
    // loaded, later ones keep their values. Returns false when something was refused.
    // load = false shows the members in the controls and returns true.
    bool UpdateData(bool load = true);

    // Starts reading path's information on a worker (the information line says "正在读取..."
    // meanwhile; a read in progress is cancelled). When it opens as a picture it is taken: its
    // information line and the path are shown; otherwise the line returns to what it was and
    // nothing else changes. PictureRead reports the end. Returns 1 (the read was started).
    int SelectPicture(const QString &path);
    // What dropping a file or folder on the window does: a dropped folder becomes the source and
    // output folder of a batch, a file is read as the picture (SelectPicture). 1 when taken or
    // being read, 0 otherwise (also while a batch runs); then nothing changes.
    int OpenPath(const QString &dropped);
    // The worker that reads pictures' information; tests replace its read function.
    PictureInfoReader *InfoReader() const { return m_infoReader; }

    // The control with the given id (GetDlgItem), nullptr when there is none.
    QWidget *GetDlgItem(int id) const;
    COutputStatusBar *StatusBar() const { return m_statusBar; }
    QPushButton *OpenButton() const { return m_openButton; }

    // Status bar part 0. Dialog thread only.
    Q_INVOKABLE void SetStatusText(const QString &text);
    QString StatusText() const;
    // Shows or hides the Open button. Dialog thread only.
    Q_INVOKABLE void SetOpenButtonVisible(bool visible);

    // Members as last loaded or set. The folders and the last output are SharedFolders'.
    QString PicturePath() const { return m_picturePath; }
    int Mode() const { return m_mode; }
    QString FillText() const { return m_fillText; }
    quint32 FontSize() const { return m_fontSize; }
    // Elements per row; nothing when the field is empty (one element per pixel). 0 is kept as
    // typed: the commands refuse it.
    std::optional<int> OutputWidth() const { return m_outputWidth; }
    // Mode, fill, font size and output width as a conversion takes them.
    ConversionSettings Settings() const;
    QString GetSourceFolder() const;
    QString GetOutputFolder() const;
    void SetSourceFolder(const QString &folder);
    void SetOutputFolder(const QString &folder);
    QString GetLastOutputFolder() const;
    QString GetLastOutputFile() const;
    void SetLastOutput(const QString &folder, const QString &file);

    // The launcher behind the Open button; replaceable so tests can observe it.
    void SetFileManagerLauncher(std::unique_ptr<FileManagerLauncher> launcher);
    FileManagerLauncher *Launcher() const { return m_launcher.get(); }

    // The Open button's command: the last output file selected in the file manager, or the last
    // output folder alone; with nothing behind it the button hides itself.
    void OpenLastOutput();

    // The batch's background work: its worker, thread and state (BatchRunning, BatchThread).
    BatchController *Batch() const { return m_batch; }
    // The single picture's background work.
    SingleConversion *Conversion() const { return m_conversion; }
    // Cancels the running Convert (Escape and the cancel button do this).
    void CancelConversion();
    // True when closing could not stop a worker in time: it is still running, and the process
    // should end without waiting for it.
    bool WorkersLeftRunning() const { return m_workersLeftRunning; }

signals:
    // A picture's information was read: ok 1 when path was taken as the picture, 0 when it is not
    // a picture.
    void PictureRead(const QString &path, int ok);

protected:
    // Closing abandons a running conversion and batch and waits a bounded time for their
    // workers, which never wait for the window.
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void CreateControls();
    void Refuse(QLineEdit *field, const QString &message);
    // Says so in the status bar when the output width is 0; true when it is usable.
    bool CheckOutputWidth();

    void OnOK();
    void OnModeClicked();
    void OnFontSizeKillFocus();
    void OnChoosePicture();
    void OnConvert();
    void OnChooseSourceFolder();
    void OnChooseOutputFolder();
    void OnPreview();
    void EndConversion(SingleConversion::Outcome outcome);
    // The Open button shows while there is a last output and no Convert runs: computed from
    // those, never remembered, so neither command's end can undo the other's.
    void UpdateOpenButton();
    void UpdateProgress();
    void OnBatch();
    void EndBatch(bool completed, const QString &outputFolder);
    void StopWorkersAndWait();
    // The end of a read SelectPicture started.
    void TakePicture(const QString &path, int ok, const PictureInfo &info);
    void ShowAboutBox();

    QIcon m_icon;
    QString m_picturePath;
    int m_mode = 0;
    QString m_fillText = QStringLiteral("0");
    COutputStatusBar *m_statusBar = nullptr;
    QPushButton *m_openButton = nullptr;
    quint32 m_fontSize = 10;
    std::optional<int> m_outputWidth;

    // The folders and the last output, shared with the batch worker.
    SharedFolders m_folders;
    std::unique_ptr<FileManagerLauncher> m_launcher;

    BatchController *m_batch = nullptr;
    BatchPresenter *m_batchView = nullptr;
    SingleConversion *m_conversion = nullptr;
    QString m_conversionName;   // the picture's file name
    QString m_conversionOutput; // the output path
    ConversionPresenter *m_conversionView = nullptr;
    QList<QWidget *> m_controls; // every control that takes input, in tab order
    bool m_workersLeftRunning = false;
    bool m_exchanging = false;     // a refusal box is up: focus changes are not edits
    bool m_inKillFocus = false;    // the font size edit is handling its own focus-out
    bool m_showingMembers = false; // the radios follow the mode member, not the user

    MainDialogControls m_ui; // every control by name, filled once
    QString m_infoBefore;    // the information line before the read in progress
    PictureInfoReader *m_infoReader = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
};
