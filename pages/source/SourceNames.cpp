/*
 * Both flags start false and ResetSourceNames clears them again.
 */
#include "pages/source/SourceNames.h"

bool g_RightsRefusalTold = false;
bool g_ListedAgainSinceChoice = false;

void ResetSourceNames() {
  g_RightsRefusalTold = false;
  g_ListedAgainSinceChoice = false;
}
