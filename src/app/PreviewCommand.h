#pragma once

#include "ConversionSettings.h"
#include "DecodeFailure.h"
#include "PreviewContent.h"

#include <QString>
#include <memory>

class PreviewPicture;
class QThreadPool;
class QWidget;

// The main dialog's Preview command: decodes the picture once on a worker task while the preview
// window opens (and says it is working) and lays its page out, then hands the window the decoded
// picture, whose rows are formatted on demand. The decoded picture is freed when the window closes.
class PreviewCommand
{
public:
    // Shows the preview of the picture with the dialog's settings, modally. Returns 1 when the
    // picture was shown; 0 when nothing was shown: no file (silently), a file that could not be
    // decoded (not a picture, damaged, too large in the memory available, ...), or run as root
    // with the web engine's sandbox on (a message box says so and why).
    // The picture is decoded as tasks on pool.
    static int Run(QWidget *owner, const QString &picturePath, const ConversionSettings &settings,
                   QThreadPool *pool);
    // The preview content of a decoded picture; the content shares the picture.
    static PreviewContent Content(std::shared_ptr<const PreviewPicture> picture);
    // The same for a picture of rows x columns that may still be decoding.
    static PreviewContent Content(std::shared_ptr<const PreviewPicture> picture, int rows, int columns);
    // The message box text for a picture too large to decode.
    static QString TooLargeText(const QString &reason);
    // The message box text for a picture that could not be decoded for another reason.
    static QString FailureText(DecodeFailure failure);
    // The message box text for a preview refused because the engine's sandbox would not start.
    static QString SandboxText();
};
