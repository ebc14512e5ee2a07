// INI file with Windows profile semantics, kept in memory as its lines and written back as a
// whole file by the one saver of the user's files (platform/FileSave.h).
#include "platform/IniFile.h"

#include "platform/BoundedFile.h"
#include "platform/FileSave.h"
#include "platform/NumText.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string_view>

namespace {

std::string_view Trim(std::string_view s)
{
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Section name of a header line "[name]", or false when the line is no header.
bool ParseHeader(const std::string& line, std::string_view& name)
{
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return false;
  t.remove_prefix(1);
  size_t close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  name = Trim(t);
  return true;
}

// Key and value of a line "key = value"; comments (";") and lines without "=" are no keys.
bool ParseKey(const std::string& line, std::string_view& key, std::string_view& value)
{
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

// Names and values are single lines: CR and LF become blanks, blanks around are dropped.
std::string OneLine(std::string_view s)
{
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;  // CR LF: one blank
    r.push_back((s[i] == '\r' || s[i] == '\n') ? ' ' : s[i]);
  }
  return std::string(Trim(r));
}

// The one form in which section and key names are compared, for names read from the file and
// names handed to the reads and writes alike: the name as a write puts it on its line
// (OneLine: CR and LF become blanks, blanks around are dropped), ASCII letters folded to
// lower case.
std::string NameKey(std::string_view s)
{
  std::string r = OneLine(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// True when the line reads back as a key line of that name (folded by NameKey).
bool ReadsBackAsKey(const std::string& line, const std::string& name)
{
  std::string_view header, k, v;
  return !ParseHeader(line, header) && ParseKey(line, k, v) && NameKey(k) == name;
}

// Files of this run that were there but not read, with the reason. Every later IniFile of the
// same name refuses them as well: a read that failed once (at the descriptor limit, say) and
// would succeed at the save must not let the save write the defaults the program fell back to
// over the user's settings. A file is protected for the whole run, as one refused for what it is.
class UnreadFiles {
public:
  static UnreadFiles& Instance()
  {
    static UnreadFiles files;
    return files;
  }
  bool Find(const std::string& path, std::string& reason)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_reasons.find(path);
    if (it == m_reasons.end()) return false;
    reason = it->second;
    return true;
  }
  void Add(const std::string& path, const std::string& reason)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reasons.try_emplace(path, reason);
  }

private:
  std::mutex m_mutex;
  std::unordered_map<std::string, std::string> m_reasons;
};

}  // namespace

void IniFile::Section::Reindex()
{
  keyIndex.clear();
  std::string_view k, v;
  for (size_t i = 0; i < lines.size(); ++i)
    if (ParseKey(lines[i], k, v)) keyIndex.try_emplace(NameKey(k), i);
}

void IniFile::AddLine(std::string line)
{
  std::string_view name;
  if (ParseHeader(line, name)) {
    Section sec;
    sec.key = NameKey(name);
    sec.header = std::move(line);
    m_sections.push_back(std::move(sec));
    return;
  }
  Section& sec = m_sections.back();
  std::string_view k, v;
  if (ParseKey(line, k, v)) sec.keyIndex.try_emplace(NameKey(k), sec.lines.size());
  sec.lines.push_back(std::move(line));
}

void IniFile::ReindexSections()
{
  m_sectionIndex.clear();
  for (size_t i = 1; i < m_sections.size(); ++i) m_sectionIndex.try_emplace(m_sections[i].key, i);
}

IniFile::IniFile(const std::string& fileName) : m_fileName(FullFilePath(fileName))
{
  m_sections.emplace_back();  // the lines before the first header
  std::string data;
  if (!ReadWholeFile(data)) return;
  if (data.size() >= 3 && data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    m_bom = true;
    data.erase(0, 3);
  }
  bool sawCrLf = false, sawLf = false;
  size_t start = 0;
  while (start < data.size()) {
    size_t nl = data.find('\n', start);
    size_t end = (nl == std::string::npos) ? data.size() : nl;
    size_t lineEnd = end;
    if (nl != std::string::npos) {
      if (end > start && data[end - 1] == '\r') sawCrLf = true;
      else sawLf = true;
    }
    // Carriage returns at the end of a line belong to its line end (a stray "\r\r\n" too):
    // a value never ends in one, so what is read is what a write gives back.
    while (lineEnd > start && data[lineEnd - 1] == '\r') --lineEnd;
    AddLine(data.substr(start, lineEnd - start));
    start = (nl == std::string::npos) ? data.size() : nl + 1;
  }
  m_crlf = sawCrLf || !sawLf;
  ReindexSections();
}

bool IniFile::ReadWholeFile(std::string& data)
{
  // A missing file reads as empty. A file that is there but was not read (refused, or a read
  // that failed: no permission, the descriptor limit, an I/O error) reads as empty too, says
  // why, and is never written over: its contents are unknown.
  UnreadFiles& unread = UnreadFiles::Instance();
  if (unread.Find(m_fileName, m_loadError)) return false;
  std::string why;
  switch (ReadBoundedFile(m_fileName, data, &why, kMaxFileSize)) {
    case BoundedReadResult::Read: return true;
    case BoundedReadResult::Missing: break;
    case BoundedReadResult::Refused: m_loadError = why; break;
    case BoundedReadResult::Unreadable:
      m_loadError = m_fileName + ": " + std::strerror(errno);
      break;
  }
  if (Refused()) unread.Add(m_fileName, m_loadError);
  data.clear();
  return false;
}

IniFile::~IniFile()
{
  try {
    UpdateFile();
  } catch (...) {
    // A destructor must not throw; callers that care call UpdateFile() themselves.
  }
}

const IniFile::Section* IniFile::FindSection(const std::string& section) const
{
  auto it = m_sectionIndex.find(NameKey(section));
  return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

IniFile::Section* IniFile::FindSection(const std::string& section)
{
  auto it = m_sectionIndex.find(NameKey(section));
  return it == m_sectionIndex.end() ? nullptr : &m_sections[it->second];
}

const std::string* IniFile::FindKeyLine(const std::string& section, const std::string& key) const
{
  const Section* sec = FindSection(section);
  if (!sec) return nullptr;
  auto it = sec->keyIndex.find(NameKey(key));
  return it == sec->keyIndex.end() ? nullptr : &sec->lines[it->second];
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const
{
  const std::string* line = FindKeyLine(section, key);
  if (!line) return def;
  std::string_view k, v;
  ParseKey(*line, k, v);
  return std::string(v);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
  const std::string* line = FindKeyLine(section, key);
  if (!line) return def;
  std::string_view k, v;
  ParseKey(*line, k, v);
  return StrToIntDef(std::string(v), def);
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const
{
  const std::string* line = FindKeyLine(section, key);
  if (!line) return def;
  std::string_view k, v;
  ParseKey(*line, k, v);
  return StrToFloatDef(std::string(v), def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value)
{
  const std::string sec = OneLine(section);
  const std::string k = OneLine(key);
  const std::string name = NameKey(key);
  std::string newLine = k + "=" + OneLine(value);
  Section* s = FindSection(sec);
  if (!s) {
    // A name that would not read back as itself (a "]" in the section name, a key that would
    // read as a header, a comment or another key) is not written: the line would corrupt the
    // file's structure.
    Section added;
    added.header = "[" + sec + "]";
    added.key = NameKey(sec);
    std::string_view readBack;
    if (!ParseHeader(added.header, readBack) || NameKey(readBack) != added.key ||
        !ReadsBackAsKey(newLine, name))
      return;
    added.lines.push_back(newLine);
    added.keyIndex.emplace(name, 0);
    m_sections.push_back(std::move(added));
    m_sectionIndex.try_emplace(m_sections.back().key, m_sections.size() - 1);
    m_dirty = true;
    return;
  }
  auto it = s->keyIndex.find(name);
  if (it != s->keyIndex.end()) {
    std::string& old = s->lines[it->second];
    if (!ReadsBackAsKey(newLine, name)) {
      // The caller's spelling would not read back as this key (a key read with a leading
      // CR, "\r[x]", written as "[x]" would read as a section header): keep the line's own.
      std::string_view oldKey, oldValue;
      ParseKey(old, oldKey, oldValue);
      newLine = std::string(oldKey) + "=" + OneLine(value);
    }
    if (old != newLine) {
      old = newLine;
      m_dirty = true;
    }
    return;
  }
  // After the last non-blank line of the section, so blank lines that separate it from the
  // next section stay where they are. Only blank lines follow that place, so no key's index
  // moves.
  if (!ReadsBackAsKey(newLine, name)) return;
  size_t pos = s->lines.size();
  while (pos > 0 && Trim(s->lines[pos - 1]).empty()) --pos;
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(pos), newLine);
  s->keyIndex.emplace(name, pos);
  m_dirty = true;
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
  WriteString(section, key, IntToStr(value));
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value)
{
  WriteString(section, key, FloatToStr(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
  WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section); }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
  return FindKeyLine(section, key) != nullptr;
}

std::vector<std::string> IniFile::ReadSections() const
{
  std::vector<std::string> out;
  std::string_view name;
  for (size_t i = 1; i < m_sections.size(); ++i) {
    // The first section of each name gives its spelling.
    if (m_sectionIndex.at(m_sections[i].key) != i) continue;
    ParseHeader(m_sections[i].header, name);
    out.emplace_back(name);
  }
  return out;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
  std::vector<std::string> out;
  const Section* s = FindSection(section);
  if (!s) return out;
  std::string_view k, v;
  for (size_t i = 0; i < s->lines.size(); ++i) {
    if (!ParseKey(s->lines[i], k, v)) continue;
    if (s->keyIndex.at(NameKey(k)) == i) out.emplace_back(k);  // first of each name
  }
  return out;
}

void IniFile::EraseSection(const std::string& section)
{
  // Every section of that name goes, so that nothing of it can be read afterwards.
  const std::string key = NameKey(section);
  const size_t before = m_sections.size();
  for (size_t i = m_sections.size(); i-- > 1;)
    if (m_sections[i].key == key) m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(i));
  if (m_sections.size() != before) {
    ReindexSections();
    m_dirty = true;
  }
}

void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
  Section* s = FindSection(section);
  if (!s) return;
  const std::string want = NameKey(key);
  std::string_view k, v;
  const size_t before = s->lines.size();
  for (size_t i = s->lines.size(); i-- > 0;)
    if (ParseKey(s->lines[i], k, v) && NameKey(k) == want)
      s->lines.erase(s->lines.begin() + static_cast<std::ptrdiff_t>(i));
  if (s->lines.size() != before) {
    s->Reindex();
    m_dirty = true;
  }
}

void IniFile::UpdateFile()
{
  if (!m_dirty) return;
  const std::string failure = "Unable to write to " + m_fileName;
  // A file that was there but not read is never replaced: its contents are unknown, so writing
  // would lose them (and a device in its place must not be written at all).
  if (Refused()) throw EIniFileError(failure);

  std::string data;
  if (m_bom) data = "\xEF\xBB\xBF";
  const char* eol = m_crlf ? "\r\n" : "\n";
  for (size_t i = 0; i < m_sections.size(); ++i) {
    if (i > 0) {
      data += m_sections[i].header;
      data += eol;
    }
    for (const std::string& line : m_sections[i].lines) {
      data += line;
      data += eol;
    }
  }

  // The file keeps its owner, group, mode and links; a symbolic link is written through; a
  // file without write permission bits is kept, also for root (platform/FileSave.h).
  if (SaveFileKeepingOwner(m_fileName, data) != 0) throw EIniFileError(failure);
  m_dirty = false;
}
