// Private folders of one run inside a folder that others may write (a shared Temporary Files folder, the
// folder of a restore's destination): made with mkdtemp (0700), kept open, and reached through their
// descriptor ("/proc/self/fd/<n>/"), so everything made and opened in them stays in them even when someone
// who may write the chosen folder renames one away and puts something else at its name.
#pragma once

#include <string>

namespace privdir {

class RunFolder {
 public:
  RunFolder() = default;
  // Drop()s a folder this object made.
  ~RunFolder();
  RunFolder(RunFolder&& other) noexcept;
  RunFolder& operator=(RunFolder&& other) noexcept;
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Makes "<parent>/<stem>XXXXXX" and opens it; false (errno set) when it cannot be made or the folder at the
  // name made is not this user's private one.
  bool Make(const std::string& parent, const std::string& stem);
  bool Made() const { return fd_ >= 0; }
  // The folder's descriptor (-1 when none was made).
  int Fd() const { return fd_; }
  // The name made, without a trailing separator: what the user is shown.
  const std::string& Real() const { return real_; }
  // The name to open through, with its trailing separator: "/proc/self/fd/<n>/" where the system offers it,
  // else the name made.
  const std::string& Name() const { return name_; }
  // Empties the folder through its descriptor (a folder left inside stays, and so does this one) and removes
  // it while its name still leads to it; closes the descriptor.
  void Drop();
  // Closes the descriptor and leaves the folder as it is.
  void Forget();

 private:
  int fd_ = -1;
  std::string real_, name_;
};

// The process's run folders, one for each chosen folder (the program's temporary files, a plug-in's work).

// The run folder of this process inside chosen, made at the first call: "<chosen>/<stem>XXXXXX". A run
// folder given as chosen (by either of its names) is its own. Its name to open through, with its trailing
// separator; empty when it cannot be made. The folders this process made go when it exits.
std::string ProcessRunFolder(const std::string& chosen, const std::string& stem);
// The run folder known for chosen (made or adopted, or chosen itself being one); empty when none is.
std::string KnownRunFolder(const std::string& chosen);
// Takes a run folder someone else made (the program a plug-in runs in) into the lookups below; it is never
// emptied or removed here.
void AdoptRunFolder(const std::string& chosen, const std::string& name, const std::string& real);
// A path inside a run folder given through its real name; others unchanged.
std::string RealRunName(const std::string& path);
// A path given through a run folder's real name given through its descriptor again; others unchanged.
std::string OpenedRunName(const std::string& path);
// The text with every name given through a run folder's descriptor given by the folder's real name.
std::string ShownRunNames(const std::string& text);
// Removes leaf from the run folder of this process whose real name is folder, through its descriptor; false
// when this process has no run folder of that name.
bool RemoveInRunFolder(const std::string& folder, const std::string& leaf);
// Empties and removes every run folder this process made (those of a process it was forked from are only
// forgotten) and forgets the adopted ones.
void DropRunFolders();
// Empties and removes the run folder of an ended run at folder (its real name, whose last part begins with
// stem) while it is a folder of this user's closed to everyone else; nothing inside is followed through a
// link. True when it is gone.
bool RemoveEndedRunFolder(const std::string& folder, const std::string& stem);

}  // namespace privdir
