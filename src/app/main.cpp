#include "CConverterApp.h"
#include "CHtmlCtrl.h"

int main(int argc, char *argv[])
{
    // The preview's URL schemes must be known to the web engine before it starts.
    CHtmlCtrl::RegisterSchemes();
    // The preview's web engine wants shared GL contexts before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    CConverterApp app(argc, argv);
    return app.InitInstance();
}
