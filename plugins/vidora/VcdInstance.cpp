/*
 * Keeps the plug-in's jobs and works out what the host is told of a track: its name node, its
 * length and whether it can be written. InstanceList owns the jobs and numbers them, and current
 * points at the one the entry points act on. Add and Remove keep that pointer in step; sorting
 * moves only the owning pointers, so it stays valid.
 */
#include "VcdInstance.h"

#include <algorithm>
#include <cstring>

#include "VcdSource.h"

namespace vidora {

void NameOption::Set(const std::string& text, ZEB_TRACKOPTION* next) {
  std::memset(bytes, 0, sizeof bytes);
  ZEB_TRACKOPTION* node = Node();
  node->dwKind = TOK_NAME;
  node->pNext = next;
  constexpr size_t at = offsetof(ZEB_TRACKOPTION, szName);
  // Long text is cut so that the last byte stays zero.
  std::memcpy(bytes + at, text.data(), std::min(text.size(), sizeof bytes - at - 1));
}

void CVcdInstance::SetName(const std::string& text) { name.Set(text); }

DWORD TrackLength(const CVcdInstance& t, bool superVcd) {
  if (t.builtLength) return t.builtLength;
  if (t.frameCount == 0 || t.sourceFrameRate == 0.0) return kUnknownLength;
  // 250 frames at 25 per second last 10 seconds and give 750 blocks.
  uint64_t blocks = uint64_t(double(t.frameCount) * kBlocksPerSecond / t.sourceFrameRate);
  if (!superVcd) {
    // A stream taken as it is fills what its own rate fills; a conversion the rate it is made at.
    if (!NeedsConversion(t, false)) {
      if (t.videoType == video::kXvcd) blocks = blocks * t.bitRate / kSingleRate;
    } else if (ParamsFor(t, false).target == video::Target::kXvcd) {
      blocks *= 2;
    }
  } else if (t.videoType != 0) {
    // At 2304000 bits per second, twice the single rate, 750 blocks become 1500.
    blocks = blocks * t.bitRate / kSingleRate;
  }
  return DWORD(std::min<uint64_t>(blocks, 0xFFFFFFFEu));
}

bool TrackReady(const CVcdInstance& t) {
  // The zero tests come before the division. At 25 frames per second, 50 frames are enough and 49
  // are not.
  return t.outputFrameRate != 0.0 && t.sourceFrameRate != 0.0 && double(t.frameCount) / t.sourceFrameRate >= 2.0;
}

CVcdInstance* InstanceList::Add(bool album) {
  auto instance = std::make_unique<CVcdInstance>();
  instance->album = album;
  // A removed job's number is not given out again, so an old handle finds nothing.
  instance->handle = nextHandle_++;
  current = instance.get();
  list_.push_back(std::move(instance));
  return current;
}

CVcdInstance* InstanceList::Find(uint32_t handle) const {
  for (const auto& i : list_)
    if (i->handle == handle) return i.get();
  return nullptr;
}

bool InstanceList::Remove(uint32_t handle) {
  auto it = std::find_if(list_.begin(), list_.end(), [&](const auto& i) { return i->handle == handle; });
  if (it == list_.end()) return false;
  const bool wasCurrent = it->get() == current;
  list_.erase(it);
  if (wasCurrent) current = list_.empty() ? nullptr : list_.front().get();
  return true;
}

void InstanceList::SortByStart() {
  std::stable_sort(list_.begin(), list_.end(),
                   [](const auto& a, const auto& b) { return a->startPosition < b->startPosition; });
}

}  // namespace vidora
