// Identifiers of directory records as they go on the disc, made once per record into one buffer that is
// reused and freed as a whole, with the parts the ISO 9660 order compares: sorting and the clash check make
// no strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumvol.h"

namespace lumvol {

// The most bytes a record identifier made of a node takes (a name of 1024 units and a version).
constexpr size_t kMaxIdentBytes = 2 * (1024 + 8);

// Writes a node's record identifier as on the disc to out (room for kMaxIdentBytes), without a stand-in for a
// name that yields none; returns its bytes. units receives the characters of the name (the version left out).
size_t PutIsoIdent(char* out, const FileTreeEntry* node, bool directory, size_t* units);
size_t PutJolietIdent(char* out, const FileTreeEntry* node, bool directory, size_t* units);
// The same with the stand-in ("_" in either form's bytes) for an empty identifier.
size_t PutNodeIdent(char* out, const FileTreeEntry* node, bool joliet, bool directory);

// Appends a node's record identifier as on the disc, without a stand-in for a name that yields none.
// ISO 9660: the name's code page 850 bytes (at most 1024); Joliet: its UCS-2 units big-endian (a character
// outside the Basic Multilingual Plane and an unpaired surrogate as "_"). A file of version n gets ";n".
// Returns the characters of the name (the version left out).
size_t AppendIsoIdent(std::string& out, const FileTreeEntry* node, bool directory);
size_t AppendJolietIdent(std::string& out, const FileTreeEntry* node, bool directory);
// The same with the stand-in ("_" in either form's bytes) for an empty identifier.
void AppendNodeIdent(std::string& out, const FileTreeEntry* node, bool joliet, bool directory);

// One identifier of an IdentBuffer and what the ISO 9660 order compares of it: a file's name part and
// extension (split at the first dot before the version) and its version; a folder's identifier is one name.
struct IdentRef {
  uint32_t at = 0;
  uint32_t size = 0;
  uint32_t nameSize = 0;
  uint32_t extAt = 0;  // from the identifier's start
  uint32_t extSize = 0;
  long version = 0;
};

class IdentBuffer {
 public:
  // Forgets the identifiers; the room stays for the next directory.
  void Clear() { size_ = 0; }
  // Adds an identifier made of the node (standIn: it was empty and got the stand-in; units: the
  // characters of its name).
  IdentRef Add(const FileTreeEntry* node, bool joliet, bool directory, bool* standIn, size_t* units);
  // Adds an identifier as given (ISO order parts for a file unless directory).
  IdentRef AddBytes(std::string_view ident, bool directory);
  std::string_view View(const IdentRef& r) const { return std::string_view(bytes_.get() + r.at, r.size); }

 private:
  void Split(IdentRef& r, bool directory) const;
  // Split of a file's identifier made of nameBytes of name, ";" and version.
  void SplitName(IdentRef& r, size_t nameBytes, long version) const;
  // Room for bytes more at the end (kept as it grows; identifiers are made in place, unfilled room costs
  // nothing).
  char* Room(size_t bytes) { return size_ + bytes <= capacity_ ? bytes_.get() + size_ : Grow(bytes); }
  char* Grow(size_t bytes);  // Room when the buffer must grow (once in a while: kept out of line)
  std::unique_ptr<char[]> bytes_;  // each identifier followed by a zero byte
  size_t size_ = 0, capacity_ = 0;
};

// ISO 9660 order: the name parts and then the extensions compared as if padded with blanks, the higher
// version first, then the bytes.
bool IsoLess(const IdentBuffer& buffer, const IdentRef& a, const IdentRef& b);

// Whether b comes strictly after a in an order whose equal identifiers are the ones the clash check calls the
// same (ISO 9660: the bytes; Joliet: the bytes with ASCII lower case raised). Identifiers that ascend so one
// after the other hold no two the clash check calls the same. False also when this cannot tell quickly (a
// Joliet pair that differs only in case or whose order case turns round).
bool IdentsAscend(std::string_view a, std::string_view b, bool joliet);

// Both answers of one comparison of neighbouring identifiers: the sign of a's bytes against b's, and
// IdentsAscend(a, b); with where they first differ (the shorter one's length when one begins the other).
struct NeighbourOrder {
  int bytes = 0;
  bool ascend = false;
  size_t differAt = 0;
};
NeighbourOrder CompareNeighbours(std::string_view a, std::string_view b, bool joliet);

// The nodes of one directory's identifiers as they come: the first node that had an identifier equal to a
// later one (Joliet: equal regardless of ASCII case).
class FirstWithIdent {
 public:
  void Reset(size_t count, bool joliet);
  // The node first seen with this identifier (this one when it is the first).
  const FileTreeEntry* Note(std::string_view ident, const FileTreeEntry* node);

 private:
  struct Slot {
    uint64_t hash = 0;
    std::string_view ident;
    const FileTreeEntry* node = nullptr;
  };
  uint64_t Hash(std::string_view ident) const;
  bool Same(std::string_view a, std::string_view b) const;
  std::vector<Slot> slots_;
  bool joliet_ = false;
};

}  // namespace lumvol
