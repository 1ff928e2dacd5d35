#include "storage/UnitReread.h"

#include <algorithm>

#include "storage/BadSectorPolicy.h"
#include "storage/SectorIo.h"
#include "storage/SourceRead.h"

int ReadSectorsByUnit(std::string_view device, int64_t start, uint32_t count, uint32_t unit,
                      std::span<std::byte> buffer, std::span<uint8_t> unitOk) {
  std::fill(unitOk.begin(), unitOk.end(), uint8_t{1});
  const uint64_t sectorBytes = ReadSizeBytes(1);
  BadSectorAnswerHold hold;
  // A quiet read of a failing run asks, zero-fills and counts nothing: the reads by unit below are
  // the only ones that do. A virtual disk, which is not read quietly, is read whole first.
  const bool quietly = CurrentSourceRead().reader->readQuietly != nullptr;
  if ((quietly ? ReadSectorsQuietly(device, start, count, buffer)
               : ReadSectors(device, start, count, buffer)) == 1)
    return 1;
  if (unit == 0 || sectorBytes == 0 || buffer.size() < count * sectorBytes)
    return ReadSectors(device, start, count, buffer);
  int whole = 1;
  for (uint32_t done = 0, i = 0; done < count; done += unit, ++i) {
    const uint32_t n = std::min(unit, count - done);
    auto part = buffer.subspan(done * sectorBytes, n * sectorBytes);
    const int ok = ReadSectors(device, start + done, n, part);
    if (i < unitOk.size()) unitOk[i] = static_cast<uint8_t>(ok);
    whole &= ok;
  }
  return whole;
}
