/*
 * Builds a SourceRead from the globals, or hands back the one a SourceReadScope installed on the
 * calling thread. Scopes nest as a per-thread chain through m_Previous: each one installs its own
 * copy and its destructor restores the one before, so scopes must end in reverse order.
 */
#include "storage/SourceRead.h"

#include "storage/SourceGlobals.h"

namespace {

// The value of the innermost scope of this thread; none outside every scope.
thread_local const SourceRead* t_Installed = nullptr;

}  // namespace

SourceRead SourceReadFromGlobals() {
  SourceRead r;
  // A virtual disk wins when both mode flags are set.
  r.kind = g_VirtualDiskMode   ? SourceKind::VirtualDisk
           : g_DiskImageSource ? SourceKind::DiskImage
                               : SourceKind::Device;
  r.reader = &ReaderFor(r.kind);
  r.device = std::string(CurrentDevicePath());
  r.bytesPerSector = g_BytesPerSector;
  r.startSector = g_SourceStartSector;
  r.endSector = g_SourceEndSector;
  r.imageFolder = g_SourceImageFolder;
  r.imageMultiFile = g_ImageMultiFile != 0;
  r.virtualDiskType = g_VirtualDiskType;
  r.fileSystem = g_FileSystemName;
  return r;
}

SourceRead CurrentSourceRead() {
  return t_Installed ? *t_Installed : SourceReadFromGlobals();
}

std::string CurrentSourceDevice() {
  return t_Installed ? t_Installed->device : std::string(CurrentDevicePath());
}

SourceReadScope::SourceReadScope(const SourceRead& read) : m_Read(read), m_Previous(t_Installed) {
  t_Installed = &m_Read;
}

SourceReadScope::~SourceReadScope() {
  t_Installed = m_Previous;
}
