#include "pages/source/SourceNames.h"

std::string g_SourceName;
std::string g_DiskImagePath;
bool g_RightsRefusalTold = false;

void ResetSourceNames() {
  g_SourceName.clear();
  g_DiskImagePath.clear();
  g_RightsRefusalTold = false;
}
