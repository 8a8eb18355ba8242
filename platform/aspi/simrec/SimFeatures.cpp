// What the unit tells of its abilities: features and profiles, mode pages, speeds, format capacities.
#include <cstring>

#include "SimRecorder.h"
#include "SimReply.h"

namespace simrec {

namespace {

// GetConfiguration sends these profile codes in this order, four bytes to an entry, and flags the
// one that matches the loaded disc. The eight entries make a 32-byte feature body. Its length
// travels in one byte, so the list cannot grow past 63 entries.
const uint16_t kProfiles[] = {0x1A, 0x1B, 0x14, 0x13, 0x11, 0x0A, 0x09, 0x08};
// Both speed tables must stay sorted from fastest to slowest: speeds[0] is reported as the maximum
// and the last entry as the slowest. Their sizes, 4 and 3, are repeated as plain counts in
// CapabilitiesPage and GetPerformance and must change with them.
const uint16_t kCdSpeeds[] = {8467, 4234, 2822, 706};      // 48x, 24x, 16x, 4x in kB/s
const uint16_t kDvdSpeeds[] = {22160, 11080, 5540};        // 16x, 8x, 4x

// Appends one feature descriptor: code, flag byte, body length, body. The flag byte holds the
// version from bit 2 up, the persistent bit for codes 0 to 3, and the current bit. Feature 0x0001
// with version 2, being current, gives 8 + 2 + 1 = 0x0B.
void Feature(std::vector<uint8_t>& out, uint16_t code, uint8_t version, bool current, std::vector<uint8_t> body) {
  Append16(out, code);
  out.push_back(uint8_t(version << 2 | 0x02 * (code <= 0x03) | (current ? 1 : 0)));
  out.push_back(uint8_t(body.size()));
  AppendBytes(out, body);
}

}  // namespace

// Builds the whole feature table for the present state, then filters it by the request type and
// starting feature of the CDB. The current flags follow from the disc's profile, so a host sees
// different abilities after a disc change.
void SimRecorder::GetConfiguration(Reply& r) {
  const int rt = r.cdb[1] & 0x03;
  const uint16_t startFeature = Be16(r.cdb + 2);
  // With the tray open or the unit still becoming ready the profile is 0, which clears the current
  // flag of the features that depend on a disc. The command itself still succeeds, as it does not
  // call NeedMedium.
  const bool present = mediumPresent_ && tray_ == Tray::kClosed && !becomingReady_;
  const SimDisc& disc = file_.Disc();
  const uint16_t profile = present ? ProfileOf(disc.medium, disc.formatted) : 0;
  const bool cdWrite = profile == 0x09 || profile == 0x0A;
  const bool dvdDash = profile == 0x11 || profile == 0x14 || profile == 0x13;
  const bool sequential = cdWrite || profile == 0x11 || profile == 0x14;
  const bool isCd = profile >= 0x08 && profile <= 0x0A;
  const bool isDvd = profile >= 0x10;

  struct Entry {
    uint16_t code;
    uint8_t version;
    bool current;
    std::vector<uint8_t> body;
  };
  std::vector<uint8_t> profileList;
  for (uint16_t p : kProfiles) {
    Append16(profileList, p);
    profileList.push_back(p == profile ? 1 : 0);
    profileList.push_back(0);
  }
  std::vector<uint8_t> speedBody{0, 0, 0, 0};
  // Entries stand in ascending code order, and the loop below keeps that order in the reply.
  std::vector<Entry> features = {
      {0x0000, 0, true, profileList},
      {0x0001, 2, true, {0, 0, 0, 1, 0x01, 0, 0, 0}},          // SCSI, device busy event
      {0x0002, 1, true, {0x02, 0, 0, 0}},                     // morphing: asynchronous events
      {0x0003, 0, true, {0x29, 0, 0, 0}},                     // tray, eject, lock
      {0x0010, 0, present, {0, 0, 8, 0, 0, 0x10, 0, 0}},       // random readable, 2048 bytes
      {0x001D, 0, present, {}},                                // multi-read
      {0x001E, 2, isCd, {0x03, 0, 0, 0}},                      // CD read with CD-Text and C2
      {0x001F, 0, isDvd, {0, 0, 0, 0}},                        // DVD read
      {0x0021, 1, sequential, {0xFF, 0x7F, 0, 1, isCd ? uint8_t(7) : uint8_t(16), 0, 0, 0}},  // incremental
      {0x0023, 0, profile == 0x1A || profile == 0x13, {0, 0, 0, 0, 0, 0, 0, 0}},  // formattable
      {0x0026, 0, profile == 0x1A || profile == 0x13, {}},     // random overwrite
      {0x002A, 0, profile == 0x1A, {0x01, 0, 0, 0}},           // DVD+RW write
      {0x002B, 0, profile == 0x1B, {0x01, 0, 0, 0}},           // DVD+R write
      {0x002D, 2, cdWrite, {0x5E, 0, 0xFF, 0x7F}},             // CD track at once: BUF, R-W, test, CD-RW
      {0x002E, 0, cdWrite, {0x7F, 0, 0x10, 0}},                // CD mastering: SAO, raw, raw MS, test, CD-RW, R-W
      {0x002F, 1, dvdDash, {0x46, 0, 0, 0}},                   // DVD-R/-RW write: BUF, test, DVD-RW
      {0x0107, 3, present, {0x1F, 0, 0, 0}},                   // real-time streaming
  };
  (void)speedBody;
  std::vector<uint8_t> out(8, 0);
  PutBe16(&out[6], profile);
  for (const Entry& f : features) {
    // Request type 2 wants just the named feature; the others start at that code and go upwards.
    // Type 1 also drops features that are not current. A filter that leaves nothing still yields
    // the 8-byte header.
    if (rt == 2 && f.code != startFeature) continue;
    if (rt != 2 && f.code < startFeature) continue;
    if (rt == 1 && !f.current) continue;
    Feature(out, f.code, f.version, f.current, f.body);
  }
  // The length field does not count its own four bytes: a reply of the bare header says 4. It is
  // set before Put shortens the reply, so a host can ask for 8 bytes, learn the full size and ask
  // again.
  PutBe32(&out[0], uint32_t(out.size() - 4));
  Put(r, out, Be16(r.cdb + 7));
}

// Makes mode page 0x2A afresh on each call, since its speeds depend on the disc and on the chosen
// write speed. An empty unit reports the CD speeds.
std::vector<uint8_t> SimRecorder::CapabilitiesPage() const {
  const bool dvd = !IsCd(file_.Disc().medium) && mediumPresent_;
  const uint16_t* speeds = dvd ? kDvdSpeeds : kCdSpeeds;
  const int count = dvd ? 3 : 4;
  // There are 32 fixed bytes and four for each write speed: 48 for a CD, so the length byte is 46,
  // and 44 for a DVD, so it is 42.
  std::vector<uint8_t> page(32 + 4 * count, 0);
  page[0] = 0x2A;
  page[1] = uint8_t(page.size() - 2);
  page[2] = 0x3F;  // reads CD-R, CD-RW, method 2, DVD-ROM, DVD-R, DVD-RAM
  page[3] = 0x37;  // writes CD-R, CD-RW, test write, DVD-R, DVD-RAM
  page[4] = 0x71;  // multi-session, mode 2 form 2, form 1, audio play
  page[5] = 0xFF;  // CD-DA, accurate, R-W, deinterleaved R-W, C2, ISRC, UPC, bar code
  page[6] = 0x29;  // tray, eject, lock
  PutBe16(&page[8], speeds[0]);
  PutBe16(&page[12], kBufferBytes / 1024);
  PutBe16(&page[14], speeds[0]);
  page[17] = 0x00;
  PutBe16(&page[18], speeds[0]);
  // A writeSpeed_ of 0xFFFF means the fastest speed, so the table's first entry is reported in its
  // place.
  PutBe16(&page[20], writeSpeed_ == 0xFFFF ? speeds[0] : writeSpeed_);
  PutBe16(&page[28], writeSpeed_ == 0xFFFF ? speeds[0] : writeSpeed_);
  PutBe16(&page[30], uint16_t(count));
  for (int i = 0; i < count; ++i) PutBe16(&page[32 + 4 * i + 2], speeds[i]);
  return page;
}

// Page code 0x3F asks for both pages. A code that matches neither leaves the list empty and is
// refused as an invalid field.
void SimRecorder::ModeSense10(Reply& r) {
  const int pageCode = r.cdb[2] & 0x3F, control = r.cdb[2] >> 6;
  std::vector<uint8_t> pages;
  auto add = [&](std::vector<uint8_t> page) {
    // Page control 1 asks which bits may be changed, not for values. Page 0x05 answers with ones
    // and the capabilities page with zeros, because ModeSelect10 stores only page 0x05. The first
    // two bytes, code and length, stay as they are.
    if (control == 1) std::fill(page.begin() + 2, page.end(), control == 1 && page[0] == 0x05 ? 0xFF : 0x00);
    AppendBytes(pages, page);
  };
  if (pageCode == 0x05 || pageCode == 0x3F) add(page05_);
  if (pageCode == 0x2A || pageCode == 0x3F) add(CapabilitiesPage());
  if (pages.empty()) {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  std::vector<uint8_t> out(8, 0);
  AppendBytes(out, pages);
  PutBe16(&out[0], uint32_t(out.size() - 2));
  Put(r, out, Be16(r.cdb + 7));
}

// Walks the pages of the parameter list and stores page 0x05 once its settings suit the disc.
// Other pages are stepped over without an error, and a list shorter than the 8-byte header changes
// nothing.
void SimRecorder::ModeSelect10(Reply& r) {
  std::vector<uint8_t> params;
  if (!PullOut(r, params)) return;
  if (params.size() < 8) return;
  // The pages begin after the header and the block descriptors, whose length the header gives in
  // bytes 6 and 7. With one 8-byte descriptor the first page is at 16.
  size_t pos = 8 + Be16(&params[6]);
  while (pos + 2 <= params.size()) {
    const uint8_t code = params[pos] & 0x3F;
    const size_t length = size_t(params[pos + 1]) + 2;
    // A page that claims to run past the data is refused before its contents are used.
    if (pos + length > params.size()) {
      Fail(r, 0x05, 0x1A, 0x00);
      return;
    }
    if (code == 0x05) {
      const uint8_t* page = &params[pos];
      const int writeType = page[2] & 0x0F, blockType = page[4] & 0x0F;
      // An empty unit is judged as if it held a CD, so a host may set a CD write type before a
      // disc goes in. With a DVD only types 0 and 2 pass.
      const bool cd = IsCd(file_.Disc().medium) || !mediumPresent_;
      bool ok = writeType <= 4 && (cd || writeType == 0 || writeType == 2) && BlockBytesForType(blockType) > 0;
      // DVD-R and sequential DVD-RW written at once are closed at the end: no next session may be asked.
      const Medium medium = file_.Disc().medium;
      const bool sequentialDashR = mediumPresent_ && (medium == Medium::kDvdMinusR ||
                                                      (medium == Medium::kDvdMinusRw && !file_.Disc().formatted));
      ok = ok && !(sequentialDashR && writeType == 2 && (page[3] >> 6) != 0);
      // A track being written track at once or incrementally is not continued at once.
      const SimTrack* open = mediumPresent_ ? file_.Disc().OpenTrack() : nullptr;
      ok = ok && !(open && !open->reserved && open->length > 0 && writeType == 2 && WriteType() != 2);
      if (!ok) {
        Fail(r, 0x05, 0x26, 0x00);
        return;
      }
      // Code and length of the stored page are kept, and a page longer than 52 bytes is cut to
      // fit.
      std::memcpy(page05_.data() + 2, page + 2, std::min<size_t>(length, page05_.size()) - 2);
    }
    pos += length;
  }
}

// Answers type 3 with one 16-byte descriptor for each write speed, and type 0 with a single
// descriptor that rises from the slowest to the fastest speed over the whole disc. Other types are
// refused.
void SimRecorder::GetPerformance(Reply& r) {
  const uint8_t type = r.cdb[10];
  const uint16_t maxDescriptors = Be16(r.cdb + 8);
  const bool dvd = !IsCd(file_.Disc().medium);
  const uint16_t* speeds = dvd ? kDvdSpeeds : kCdSpeeds;
  const int count = dvd ? 3 : 4;
  const int32_t end = file_.Disc().capacity - 1;
  std::vector<uint8_t> out(8, 0);
  if (type == 0x03) {
    // The host limits the number of descriptors, not of bytes: a CD with a limit of 2 gives the
    // first two speeds in 8 + 32 = 40 bytes. A limit of 0 gives the header alone.
    for (int i = 0; i < count && i < maxDescriptors; ++i) {
      std::vector<uint8_t> d(16, 0);
      PutBe32(&d[4], uint32_t(end));
      PutBe32(&d[8], speeds[0]);
      PutBe32(&d[12], speeds[i]);
      AppendBytes(out, d);
    }
  } else if (type == 0x00) {
    if (maxDescriptors) {
      std::vector<uint8_t> d(16, 0);
      PutBe32(&d[4], speeds[count - 1]);
      PutBe32(&d[8], uint32_t(end));
      PutBe32(&d[12], speeds[0]);
      AppendBytes(out, d);
    }
  } else {
    Fail(r, 0x05, 0x24, 0x00);
    return;
  }
  PutBe32(&out[0], uint32_t(out.size() - 4));
  Put(r, out, r.length);
}

// Reports the disc's present capacity, followed for rewritable DVDs by one format it can be given.
// The list length in byte 3 is therefore 8 or 16.
void SimRecorder::ReadFormatCapacities(Reply& r) {
  if (!NeedMedium(r)) return;
  const SimDisc& disc = file_.Disc();
  std::vector<uint8_t> out(4, 0);
  std::vector<uint8_t> current(8, 0);
  PutBe32(&current[0], uint32_t(disc.capacity));
  current[4] = disc.formatted ? 0x02 : 0x01;
  current[6] = 0x08;  // 2048-byte blocks
  AppendBytes(out, current);
  if (disc.medium == Medium::kDvdPlusRw || disc.medium == Medium::kDvdMinusRw) {
    std::vector<uint8_t> formattable(8, 0);
    PutBe32(&formattable[0], uint32_t(disc.capacity));
    // The format type sits in the upper six bits of this byte, hence the shift: 0x26 becomes 0x98
    // and 0x15 becomes 0x54.
    formattable[4] = disc.medium == Medium::kDvdPlusRw ? (0x26 << 2) : (0x15 << 2);
    formattable[6] = 0x08;
    AppendBytes(out, formattable);
  }
  out[3] = uint8_t(out.size() - 4);
  Put(r, out, Be16(r.cdb + 7));
}

}  // namespace simrec
