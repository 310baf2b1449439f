#include "CConverterApp.h"
#include "CHtmlCtrl.h"
#include "QtGuiReaders.h"
#include "StandardDescriptors.h"

int main(int argc, char *argv[])
{
    StandardDescriptors::OpenClosed();
    const int early = CConverterApp::BeforeStart(argc, argv);
    if (early >= 0) {
        return early;
    }
    // The preview's URL schemes must be known to the web engine before it starts.
    CHtmlCtrl::RegisterSchemes();
    QtGuiReaders::Register();
    CConverterApp app(argc, argv);
    return app.InitInstance();
}
