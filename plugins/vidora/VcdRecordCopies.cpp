/*
 * Defines the copying and clearing of three plain records, which hold no pointers of their own
 * beyond their strings.
 */
#include "VcdRecordCopies.h"

#include <cstring>

void DA::Zero() {
  count = 0;
  std::memset(values, 0, sizeof values);
}

DA& DA::operator=(const DA& other) {
  // memmove, unlike memcpy, permits overlap, so assigning a record to itself is harmless.
  std::memmove(static_cast<void*>(this), &other, sizeof(DA));
  return *this;
}

Audio::Audio(const Audio& other) : name(other.name) { std::memcpy(fields, other.fields, sizeof fields); }

Audio& Audio::operator=(const Audio& other) {
  name = other.name;
  std::memmove(fields, other.fields, sizeof fields);
  return *this;
}

cTocInfo::cTocInfo() = default;
cTocInfo::cTocInfo(const cTocInfo& other) = default;
cTocInfo& cTocInfo::operator=(const cTocInfo& other) = default;
cTocInfo::~cTocInfo() = default;
