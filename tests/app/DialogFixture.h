#pragma once

#include "CConverterDlg.h"
#include "QtGuiReaders.h"
#include "RecordingLauncher.h"

#include <QTest>
#include <memory>

// Shows a fresh main dialog whose Open button records its calls instead of starting a file
// manager, with the readers the program registers at start-up. True once the dialog is the active
// window.
inline bool OpenRecordingDialog(std::unique_ptr<CConverterDlg> &dlg, RecordingLauncher *&launcher)
{
    QtGuiReaders::Register();
    dlg = std::make_unique<CConverterDlg>();
    auto recording = std::make_unique<RecordingLauncher>();
    launcher = recording.get();
    dlg->SetFileManagerLauncher(std::move(recording));
    dlg->show();
    dlg->activateWindow();
    return QTest::qWaitForWindowActive(dlg.get());
}
