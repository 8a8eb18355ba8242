/*
 * Reads a disc ahead into a DiscListing and hands the answers to the fills. ReadDiscListing runs
 * only the reads its question names; track rows wait in a private container until
 * TakeDiscListingRows empties it. One listing at a time is published with SetKnownDiscListing, and
 * it stays until the next call replaces or clears it.
 */
#include "SrcDiscListing.h"

#include "SrcDiscItems.h"
#include "SrcDiscVolume.h"

namespace {

// The rows of a disc read aside, until the fill takes them.
class ReadRows : public CSrcContainer {
 public:
  ReadRows() : CSrcContainer(SRC_FOLDER, nullptr) {}
  const char* GetName(CString& out) override { return (out = "").c_str(); }
  BOOL GetTypeName(CString& out) override { return out.clear(), FALSE; }
  LONGLONG GetSize() override { return -1; }
  BOOL FillChildren(BOOL) override { return TRUE; }
  BOOL FillItems() override { return TRUE; }
  BOOL BeginDrag(CDragInfo*, int) override { return FALSE; }
  BOOL AddToDrag(CDragInfo*, int*) override { return FALSE; }
  BOOL CanHaveChildren() override { return FALSE; }
  std::vector<CSrcItem*> Take() {
    std::vector<CSrcItem*> rows;
    // Swapping empties m_items, so the rows survive the release of this container.
    rows.swap(m_items);
    return rows;
  }
};

std::shared_ptr<DiscListing> g_knownListing;  // window thread only

}  // namespace

std::shared_ptr<DiscListing> ReadDiscListing(const DiscQuestion& q) {
  auto out = std::make_shared<DiscListing>();
  out->question = q;
  if (q.fileSystem) out->fileSystem = IsFileSystemDisc(q.adapter, q.target, q.lun);
  if (q.volume) out->volume = ReadDiscVolume(q.adapter, q.target, q.lun);
  if (q.tracks) {
    // The container is reference-counted, so the shared pointer drops its reference instead of
    // deleting it.
    out->rows = std::shared_ptr<CSrcContainer>(new ReadRows, [](CSrcContainer* c) { c->AddRef(FALSE); });
    out->tracksResult = q.tracks == 2 ? out->rows->ListDiscViaEngine(q.adapter, q.target, q.lun, &out->tracksError)
                                      : out->rows->ListDiscViaScsi(q.adapter, q.target, q.lun);
  }
  return out;
}

std::vector<CSrcItem*> TakeDiscListingRows(DiscListing& listing) {
  std::vector<CSrcItem*> rows;
  if (listing.rows) rows = static_cast<ReadRows*>(listing.rows.get())->Take();
  listing.rows.reset();
  return rows;
}

void SetKnownDiscListing(std::shared_ptr<DiscListing> listing) { g_knownListing = std::move(listing); }

DiscListing* KnownDiscListing(int adapter, int target, int lun) {
  const DiscQuestion* q = g_knownListing ? &g_knownListing->question : nullptr;
  // Only the address is compared; whether the wanted read is in the listing is for the caller to
  // check, as TakeKnownRows does.
  return q && q->adapter == adapter && q->target == target && q->lun == lun ? g_knownListing.get() : nullptr;
}
