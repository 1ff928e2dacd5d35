#include "saving/imaging/ImageGlobals.h"

int32_t g_ImageToDisk = 0;
int32_t g_ImageTargetDisk = 0;
std::string g_ImagePath;
std::string g_ImageTargetLabel;
int32_t g_ImageTargetMultiFile = 0;

void ResetImageGlobals() {
  g_ImageToDisk = 0;
  g_ImageTargetDisk = 0;
  g_ImagePath.clear();
  g_ImageTargetLabel.clear();
  g_ImageTargetMultiFile = 0;
}
