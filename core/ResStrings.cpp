#include "ResStrings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

struct Tables {
  std::mutex lock;
  std::map<std::string, const char*> raw;                                // language -> embedded text
  std::map<std::string, std::unordered_map<UINT, std::string>> parsed;  // filled on first use
  std::map<std::string, std::vector<UINT>> conflicts;                    // ids given two different texts
  std::string language;                                                  // empty until chosen
};

Tables& tables() {
  static Tables t;
  return t;
}

std::string UnescapeResText(const char* begin, const char* end) {
  std::string out;
  out.reserve(size_t(end - begin));
  for (const char* p = begin; p < end; ++p) {
    if (*p == '\\' && p + 1 < end) {
      ++p;
      switch (*p) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += *p; break;
      }
    } else {
      out += *p;
    }
  }
  return out;
}

std::unordered_map<UINT, std::string> Parse(const char* text, std::vector<UINT>& conflicts) {
  std::unordered_map<UINT, std::string> map;
  const char* p = text;
  while (*p) {
    const char* eol = p;
    while (*eol && *eol != '\n') ++eol;
    const char* lineEnd = eol;
    if (lineEnd > p && lineEnd[-1] == '\r') --lineEnd;
    if (p < lineEnd && *p != '#' && std::isdigit(static_cast<unsigned char>(*p))) {
      char* after = nullptr;
      unsigned long id = std::strtoul(p, &after, 10);
      if (after < lineEnd && *after == '\t') {
        std::string value = UnescapeResText(after + 1, lineEnd);
        // Modules may share an id for one text; two different texts under one id is a fault (the last wins).
        auto [at, added] = map.try_emplace(UINT(id), value);
        if (!added && at->second != value) {
          conflicts.push_back(UINT(id));
          at->second = std::move(value);
        }
      }
    }
    p = *eol ? eol + 1 : eol;
  }
  return map;
}

// Caller holds the lock.
const std::unordered_map<UINT, std::string>* TableOf(Tables& t, const std::string& lang) {
  auto done = t.parsed.find(lang);
  if (done != t.parsed.end()) return &done->second;
  auto raw = t.raw.find(lang);
  if (raw == t.raw.end()) return nullptr;
  return &(t.parsed[lang] = Parse(raw->second, t.conflicts[lang]));
}

std::string Normalise(const std::string& code) {
  std::string lang;
  for (char c : code) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    lang += char(std::tolower(static_cast<unsigned char>(c)));
  }
  const auto& known = ResourceLanguages();
  return std::find(known.begin(), known.end(), lang) != known.end() ? lang : std::string();
}

}  // namespace

bool RegisterStringTable(const char* language, const char* text) {
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  t.raw[language] = text;
  t.parsed.erase(language);
  t.conflicts.erase(language);
  return true;
}

const std::vector<std::string>& ResourceLanguages() {
  static const std::vector<std::string> kLanguages{"en", "de", "fr", "it", "es"};
  return kLanguages;
}

std::string LanguageFromLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) {
      std::string lang = Normalise(value);
      return lang.empty() ? "en" : lang;
    }
  }
  return "en";
}

void SetResourceLanguage(const std::string& language) {
  std::string lang = Normalise(language);
  if (lang.empty()) lang = LanguageFromLocale();
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  t.language = lang;
}

std::string GetResourceLanguage() {
  Tables& t = tables();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (!t.language.empty()) return t.language;
  }
  SetResourceLanguage({});
  std::lock_guard<std::mutex> guard(t.lock);
  return t.language;
}

CString LoadResStringIn(const std::string& language, UINT id) {
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto* table = TableOf(t, language);
  if (!table) return {};
  auto it = table->find(id);
  return it == table->end() ? CString() : it->second;
}

CString LoadResString(UINT id) {
  std::string lang = GetResourceLanguage();
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const std::string& l : {lang, std::string("en")}) {
    if (const auto* table = TableOf(t, l)) {
      auto it = table->find(id);
      if (it != table->end()) return it->second;
    }
  }
  return {};
}

const CString& LoadResStringInto(CString& out, UINT id) {
  out = LoadResString(id);
  return out;
}

std::vector<UINT> ResStringIds(const std::string& language) {
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  std::vector<UINT> ids;
  if (const auto* table = TableOf(t, language)) {
    for (const auto& [id, text] : *table) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<UINT> ConflictingResStringIds(const std::string& language) {
  Tables& t = tables();
  std::lock_guard<std::mutex> guard(t.lock);
  TableOf(t, language);
  return t.conflicts[language];
}

namespace {

// The numeric forms the texts use: an optional 0 flag, a width of at most two digits and u, d, i, x or X.
// Anything else (a "*" width, a precision, a length, another conversion) would read what was never passed.
bool NumericSpec(const std::string& spec) {
  if (spec.empty() || std::string("udixX").find(spec.back()) == std::string::npos) return false;
  const std::string width = spec.substr(0, spec.size() - 1);
  return width.size() <= 2 && width.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

CString FormatMessageText(const CString& pattern, const std::vector<CString>& args) {
  CString out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c != '%' || i + 1 >= pattern.size()) {
      out += c;
      continue;
    }
    char next = pattern[i + 1];
    if (next == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (next < '1' || next > '9') {
      out += c;
      continue;
    }
    size_t index = size_t(next - '1');
    i += 1;
    std::string spec;
    if (i + 1 < pattern.size() && pattern[i + 1] == '!') {
      size_t close = pattern.find('!', i + 2);
      if (close != std::string::npos) {
        spec = pattern.substr(i + 2, close - i - 2);
        i = close;
      }
    }
    const CString arg = index < args.size() ? args[index] : CString();
    if (!NumericSpec(spec)) {
      out += arg;
    } else {
      char buf[64];
      std::string fmt = "%" + spec;
      char conv = spec.back();
      if (conv == 'u' || conv == 'x' || conv == 'X') {
        fmt.insert(fmt.size() - 1, "l");
        std::snprintf(buf, sizeof buf, fmt.c_str(), std::strtoul(arg.c_str(), nullptr, 10));
      } else {
        fmt.insert(fmt.size() - 1, "l");
        std::snprintf(buf, sizeof buf, fmt.c_str(), std::strtol(arg.c_str(), nullptr, 10));
      }
      out += buf;
    }
  }
  return out;
}
