#include "saving/imaging/ImageGlobals.h"

std::string g_ImagePath;
std::string g_ImageTargetLabel;
int32_t g_ImageTargetMultiFile = 0;

void ResetImageGlobals() {
  g_ImagePath.clear();
  g_ImageTargetLabel.clear();
  g_ImageTargetMultiFile = 0;
}
