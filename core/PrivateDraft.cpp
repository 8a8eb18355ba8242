/*
 * Keeps a draft in a registered temporary file and copies it to its target with CR LF line ends.
 * The constructor makes the file, PutInPlace writes through an output file that is committed last,
 * and the destructor removes the draft. An empty path marks a draft that could not be made, and
 * PutInPlace then returns FALSE.
 */
#include "PrivateDraft.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "OutputFile.h"
#include "TempFiles.h"

namespace {

bool ReadWhole(const CString& path, std::string& bytes) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  return ok;
}

bool WriteWhole(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    // write may take fewer bytes than asked, so the loop goes on from done.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Every line ended by CR LF: a line a writer ended by LF alone gets its CR.
std::string WithCrLf(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 16);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) text += '\r';
    text += bytes[i];
  }
  return text;
}

}  // namespace

CPrivateDraft::CPrivateDraft(const char* prefix) {
  const CString folder = GetTempPath();
  CString name;
  if (!folder.empty() && RegisterTempFile(folder.c_str(), prefix, 0, name, 0)) m_path = name;
}

CPrivateDraft::~CPrivateDraft() {
  if (m_path.empty()) return;
  ::unlink(m_path.c_str());
  ForgetTempFile(m_path.c_str());
}

BOOL CPrivateDraft::PutInPlace(const CString& target) {
  std::string bytes;
  if (m_path.empty() || target.empty() || !ReadWhole(m_path, bytes)) return FALSE;
  fileplace::OutputFile output(target, 0666);
  if (!output.Begin()) return FALSE;
  const std::string work = output.WorkPath();
  RecordTempFile(work.c_str(), 0);
  const bool ok = WriteWhole(output.Descriptor(), WithCrLf(bytes)) && output.Commit();
  // The clean-up calls below may change errno, so the value from writing or committing is kept and
  // put back for the caller.
  const int error = errno;
  output.Discard();
  ForgetTempFile(work.c_str());
  errno = error;
  return ok ? TRUE : FALSE;
}
