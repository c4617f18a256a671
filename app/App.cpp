#include "app/App.h"

namespace StopGo {
int RunApp(int, char**) { return 0; }
}
