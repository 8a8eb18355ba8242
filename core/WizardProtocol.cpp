/*
 * Builds and reads the texts exchanged with the Assistant and turns each request code into a call
 * on an IWizardTarget. A token from MakeToken goes out through AssistantCommandLine, is read back
 * by ParseAssistantCommandLine and then leads every text made by EncodeText. On arrival DecodeText
 * splits it off for TokenMatches. DispatchWizardRequest never sees the token, so its caller has to
 * compare it first.
 */
#include "WizardProtocol.h"

#include <sys/random.h>

namespace wizard {

std::string MakeToken() {
  unsigned char bytes[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues behind those it has. A
  // failure gives an empty token, which TokenMatches refuses.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n <= 0) return {};
    got += size_t(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

bool TokenMatches(const std::string& expected, const std::string& given) {
  if (expected.empty() || expected.size() != given.size()) return false;
  unsigned char diff = 0;
  // Collects the differences of all characters instead of stopping at the first, so the time taken
  // does not tell how many leading ones were right.
  for (size_t i = 0; i < expected.size(); ++i) diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
  return diff == 0;
}

std::string EncodeText(const std::string& token, const std::string& argument) { return token + "\n" + argument; }

bool DecodeText(const std::string& text, std::string& token, std::string& argument) {
  // Splits at the first line feed, so the argument may contain more of them but the token none.
  // Without one, the outputs stay untouched.
  const size_t feed = text.find('\n');
  if (feed == std::string::npos) return false;
  token = text.substr(0, feed);
  argument = text.substr(feed + 1);
  return true;
}

std::vector<std::string> AssistantCommandLine(const std::string& program, const std::string& endpoint,
                                              const std::string& token) {
  return {program, endpoint, "/R", "/U", kTokenOption + token};
}

bool ParseAssistantCommandLine(const std::vector<std::string>& args, std::string& endpoint, std::string& token) {
  endpoint.clear();
  token.clear();
  const std::string option = kTokenOption;
  for (size_t i = 1; i < args.size(); ++i) {
    // The last token option wins, while the first other argument becomes the endpoint.
    if (args[i].rfind(option, 0) == 0) token = args[i].substr(option.size());
    else if (args[i] != "/R" && args[i] != "/U" && endpoint.empty()) endpoint = args[i];
  }
  return !endpoint.empty() && !token.empty();
}

int64_t DispatchWizardRequest(IWizardTarget& target, int code, int64_t arg, const std::string& text, bool hasText) {
  const bool usable = hasText && !text.empty() && text.size() <= kMaxArgument;
  // An arg of 0x20005 names track 5 in the low word and disc 2 in the high word; 0 as a whole is
  // passed on as "any" being false.
  const WORD low = WORD(arg & 0xFFFF);
  const WORD high = WORD((arg >> 16) & 0xFFFF);
  auto window = [](bool visible, int paneCode) -> int64_t { return visible ? WindowId(paneCode) : 0; };
  auto shown = [](int paneCode) -> int64_t { return paneCode ? WindowId(paneCode) : 0; };
  switch (code) {
    case kRegister:
      if (usable) target.RegisterWizard(text);
      return 1;
    case kNewProject:
      return usable && target.NewProject(text) ? 1 : 0;
    case kLoadSettings:
      target.LoadSettings(usable ? &text : nullptr);
      return 1;
    case kChangeCounter:
      return target.ChangeCounter();
    case kRecordView:
      return window(target.RecordView(), kPaneRecordPanel);
    case kSelectTrack:
      return window(target.SelectTrack(low, high, arg != 0), kPaneTrackList);
    case kEditTrack:
      return window(target.EditTrack(low, high) == 1, kPaneJobWindow);
    case kArtwork:
      return window(target.Artwork(), kPaneArtwork);
    case kTrackProperties:
      target.TrackProperties(low, high, arg != 0);
      return 0;
    case kPaneWindow: {
      const int pane = int(arg);
      const bool known = (pane >= kPaneFolderTree && pane <= kPaneListBox) || pane == kPaneMediaBrowser;
      return known ? shown(target.PaneWindow(pane)) : 0;
    }
    case kSourceWindow:
      if ((arg != 0) != target.DestMaximized()) target.SetSourceWindow(arg != 0);
      return 1;
    case kOpenProject:
      return usable && target.OpenProject(text) ? 1 : 0;
    case kSaveProject:
      return usable ? target.SaveProject(text) : 0;
    case kSaveSettings:
      if (usable) target.SaveSettings(text);
      return 1;
    case kForget:
      target.ForgetWizard();
      return 1;
    case kRefresh:
      if (low == 3) target.Refresh();
      return 1;
    // Unknown codes are answered like a completed request.
    default:
      return 1;
  }
}

}  // namespace wizard
