#include "pages/source/SourceNames.h"

bool g_RightsRefusalTold = false;

void ResetSourceNames() {
  g_RightsRefusalTold = false;
}
