// qmachine reg query|add|delete|export: the machine's registry from the
// command line, in the manner of reg.exe. Nothing asks a question: where
// reg.exe would ask before overwriting or deleting, /f (or /y for export)
// must be given, or the command refuses. Exit code 0 on success, 1 on failure.

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "command.h"
#include "reg_data.h"
#include "windows.h"

namespace qmachine::reg {
namespace {

// Why gives this text for ERROR_FILE_NOT_FOUND, whether the missing thing is a key or a value.
const char kNotFound[] = "The system was unable to find the specified registry key or value.";

// Errors go to stderr with an ERROR: prefix, and the 1 returned becomes the command's exit code.
int Fail(const std::string& message) {
  std::fprintf(stderr, "ERROR: %s\n", message.c_str());
  return 1;
}

int Succeeded() {
  std::printf("The operation completed successfully.\n");
  return 0;
}

// The failure of a registry call, in words.
std::string Why(LSTATUS status) {
  // Codes not listed here are shown by number; for example, 87 gives "The registry call failed
  // with error 87."
  switch (status) {
    case ERROR_FILE_NOT_FOUND: return kNotFound;
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_REGISTRY_CORRUPT: return "The registry file is not a registry (see the message above).";
    case ERROR_REGISTRY_IO_FAILED: return "The registry file cannot be read or written (see the message above).";
    default: return "The registry call failed with error " + std::to_string(status) + ".";
  }
}

// Compares ignoring the case of ASCII letters only, and both words must end together. So "hklm"
// matches "HKLM", while "HKLMX" and "HKL" do not.
bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    char d = b[i];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 32);
    if (c != d) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A key named on the command line: ROOT\path, ROOT one of HKLM, HKCR, HKCU
// or their long names.
struct KeyName {
  HKEY root = nullptr;
  std::u16string rootName;
  std::u16string path;  // without a trailing backslash; empty for the root itself

  // For example, root name HKEY_CURRENT_USER with path Software\X gives
  // HKEY_CURRENT_USER\Software\X.
  std::u16string Full() const { return path.empty() ? rootName : rootName + u"\\" + path; }
};

bool ParseKeyName(const std::string& word, KeyName* key, std::string* error) {
  // A word starting with two backslashes names a remote machine.
  if (word.rfind("\\\\", 0) == 0) {
    *error = "Remote machines are not supported; name a key of this machine.";
    return false;
  }
  std::u16string wide;
  if (!FromUtf8(word, &wide)) {
    *error = "The key name is not valid UTF-8.";
    return false;
  }
  // Everything before the first backslash is the root. With no backslash the whole word is the
  // root and the path stays empty, naming the root key itself.
  size_t slash = wide.find(u'\\');
  std::string root = ToUtf8(wide.substr(0, slash));
  key->path = slash == std::u16string::npos ? std::u16string() : wide.substr(slash + 1);
  while (!key->path.empty() && key->path.back() == u'\\') key->path.pop_back();
  // Any case of the short or long name is accepted, such as hkcu or Hkey_Current_User. rootName
  // always holds the long upper-case form used in output.
  if (SameWord(root, "HKLM") || SameWord(root, "HKEY_LOCAL_MACHINE")) {
    key->root = HKEY_LOCAL_MACHINE;
    key->rootName = u"HKEY_LOCAL_MACHINE";
  } else if (SameWord(root, "HKCR") || SameWord(root, "HKEY_CLASSES_ROOT")) {
    key->root = HKEY_CLASSES_ROOT;
    key->rootName = u"HKEY_CLASSES_ROOT";
  } else if (SameWord(root, "HKCU") || SameWord(root, "HKEY_CURRENT_USER")) {
    key->root = HKEY_CURRENT_USER;
    key->rootName = u"HKEY_CURRENT_USER";
  } else {
    *error = "Invalid key name: the root must be HKLM, HKCR or HKCU.";
    return false;
  }
  return true;
}

// The words of one command: the key, the options and what they carry.
struct Words {
  KeyName key;
  std::vector<std::string> others;  // positional words after the key
  bool hasValue = false;            // /v or /ve
  std::u16string value;             // empty with /ve
  bool allValues = false;           // /va
  bool recurse = false;             // /s of query
  bool force = false;               // /f, /y
  std::string type;
  bool hasData = false;
  std::u16string data;
  std::u16string separator;  // /s of add
};

// An option is / or - followed by its name in any case, so /F, -f and /f all match "f". A word
// that is only / or - matches nothing.
bool IsOption(const std::string& word, const char* name) {
  return word.size() >= 2 && (word[0] == '/' || word[0] == '-') && SameWord(word.substr(1), name);
}

// A word such as /x or -abc that names no option; a Linux path (/tmp/x.reg)
// is no option.
bool LooksLikeOption(const std::string& word) {
  // Only letters and ? may follow the lead character. So /? and -abc count as options, but
  // /tmp/x.reg stops at its second slash and is left as a key or file word.
  if (word.size() < 2 || (word[0] != '/' && word[0] != '-')) return false;
  for (size_t i = 1; i < word.size(); ++i) {
    char c = word[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '?')) return false;
  }
  return true;
}

// Reads the words after the subcommand; the options each subcommand takes
// are listed in allowed (e.g. "v ve t d s f"). A word starting with '/' that
// is no allowed option is refused.
bool ParseWords(const std::vector<std::string>& args, const std::string& allowed, bool separatorS, Words* words,
                std::string* error) {
  // Padding both sides makes a name match only a whole word of allowed, so allowing "ve" or "va"
  // does not allow "v".
  auto allows = [&](const char* name) {
    std::string padded = " " + allowed + " ";
    return padded.find(" " + std::string(name) + " ") != std::string::npos;
  };
  bool haveKey = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    // next takes the following word as the option's value by advancing i, so that word is never
    // read as a key or an option itself.
    auto next = [&](std::u16string* out) {
      if (i + 1 >= args.size()) {
        *error = "Invalid syntax: " + word + " needs a value.";
        return false;
      }
      if (!FromUtf8(args[++i], out)) {
        *error = "Invalid syntax: the text after " + word + " is not valid UTF-8.";
        return false;
      }
      return true;
    };
    // An option counts only when this subcommand allows it. One that is not allowed falls through
    // to LooksLikeOption and is refused as unknown.
    if (allows("v") && IsOption(word, "v")) {
      // The comma operator sets the message and answers false in one statement.
      if (words->hasValue) return *error = "Invalid syntax: /v or /ve given twice.", false;
      words->hasValue = true;
      if (!next(&words->value)) return false;
      // An empty name would mean the default value, which has its own option, /ve.
      if (words->value.empty()) return *error = "Invalid syntax: use /ve for the default value.", false;
    } else if (allows("ve") && IsOption(word, "ve")) {
      if (words->hasValue) return *error = "Invalid syntax: /v or /ve given twice.", false;
      words->hasValue = true;
    } else if (allows("va") && IsOption(word, "va")) {
      words->allValues = true;
    } else if (allows("t") && IsOption(word, "t")) {
      std::u16string type;
      if (!next(&type)) return false;
      words->type = ToUtf8(type);
    } else if (allows("d") && IsOption(word, "d")) {
      words->hasData = true;
      if (!next(&words->data)) return false;
    } else if (allows("s") && IsOption(word, "s")) {
      // /s means two things. With separatorS (add) it takes the REG_MULTI_SZ separator as its
      // value; otherwise (query) it takes no value and asks for recursion.
      if (separatorS) {
        if (!next(&words->separator)) return false;
        if (words->separator.empty()) return *error = "Invalid syntax: the separator of /s is empty.", false;
      } else {
        words->recurse = true;
      }
    } else if (allows("f") && IsOption(word, "f")) {
      words->force = true;
    } else if (allows("y") && IsOption(word, "y")) {
      words->force = true;
    } else if (LooksLikeOption(word)) {
      *error = "Invalid syntax: unknown option " + word + ".";
      return false;
    } else if (!haveKey) {
      if (!ParseKeyName(word, &words->key, error)) return false;
      haveKey = true;
    } else {
      words->others.push_back(word);
    }
  }
  if (!haveKey) {
    *error = "Invalid syntax: no key named.";
    return false;
  }
  // This is checked after the loop, so the order of /va and /v on the line does not matter.
  if (words->hasValue && words->allValues) {
    *error = "Invalid syntax: /va does not go with /v or /ve.";
    return false;
  }
  return true;
}

// One value read from a key.
struct Value {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Every value of a key in its order. Buffers grow when another process made
// a value larger meanwhile.
LSTATUS ListValues(HKEY key, std::vector<Value>* values) {
  values->clear();
  DWORD maxName = 0, maxData = 0;
  // The longest value name, counted in characters without its terminator, and the largest data, in
  // bytes, size the buffers. The +1 leaves room for a terminator, so every value present now fits
  // on the first try.
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                    &maxData, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  std::vector<WCHAR> name(maxName + 1);
  std::vector<BYTE> data(maxData + 1);
  // index is advanced only after a value is stored, so an ERROR_MORE_DATA retry reads the same
  // index again with the larger buffers.
  for (DWORD index = 0;;) {
    DWORD nameSize = static_cast<DWORD>(name.size()), dataSize = static_cast<DWORD>(data.size()), type = 0;
    status = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &dataSize);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status == ERROR_MORE_DATA) {
      // A buffer grows only when the size reported back exceeds it, and buffers never shrink
      // between values.
      if (nameSize > name.size()) name.resize(nameSize);
      if (dataSize > data.size()) data.resize(dataSize);
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    // Only the characters and bytes reported for this value are copied, not the whole buffer.
    values->push_back(Value{std::u16string(name.data(), nameSize), type,
                            std::vector<BYTE>(data.begin(), data.begin() + dataSize)});
    ++index;
  }
}

// Every subkey name of a key, in the registry's order.
LSTATUS ListSubkeys(HKEY key, std::vector<std::u16string>* names) {
  names->clear();
  // 256 characters start the buffer. ERROR_MORE_DATA grows it to the size reported and retries the
  // same index.
  std::vector<WCHAR> name(256);
  for (DWORD index = 0;;) {
    DWORD size = static_cast<DWORD>(name.size());
    LSTATUS status = RegEnumKeyExW(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status == ERROR_MORE_DATA) {
      name.resize(size);
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    names->emplace_back(name.data(), size);
    ++index;
  }
}

// Opens a key named on the command line.
LSTATUS OpenNamed(const KeyName& name, REGSAM sam, HKEY* key) {
  // path is relative to the root, and an empty path opens the root itself.
  return RegOpenKeyExW(name.root, name.path.c_str(), 0, sam, key);
}

// Reads one value whole; ERROR_FILE_NOT_FOUND when missing.
LSTATUS ReadValue(HKEY key, const std::u16string& name, Value* value) {
  for (;;) {
    DWORD size = 0;
    // The first call asks only for the size; the second reads the data into a buffer of that size.
    LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &value->type, nullptr, &size);
    if (status != ERROR_SUCCESS) return status;
    value->data.assign(size, 0);
    status = RegQueryValueExW(key, name.c_str(), nullptr, &value->type, value->data.data(), &size);
    if (status == ERROR_MORE_DATA) continue;  // grown by another process meanwhile
    if (status != ERROR_SUCCESS) return status;
    // The size read may come back smaller than the buffer, so the buffer is trimmed to the bytes
    // actually read.
    value->data.resize(size);
    value->name = name;
    return ERROR_SUCCESS;
  }
}

// Gives a value found by a name typed in another case the name's stored
// spelling, as far as the letters A-Z tell (the names of the suite are ASCII).
void ShowStoredName(HKEY key, Value* value) {
  std::vector<Value> values;
  // When the values cannot be listed, the name keeps the spelling that was typed.
  if (ListValues(key, &values) != ERROR_SUCCESS) return;
  for (const Value& stored : values) {
    if (_wcsicmp(stored.name.c_str(), value->name.c_str()) == 0) {
      value->name = stored.name;
      return;
    }
  }
}

void PrintValue(const Value& value) {
  // The default value has an empty name and prints as (Default). The type and data text come from
  // TypeName and DisplayData.
  std::string name = value.name.empty() ? "(Default)" : ToUtf8(value.name);
  std::printf("    %s    %s    %s\n", name.c_str(), TypeName(value.type).c_str(),
              DisplayData(value.type, value.data).c_str());
}

// Calls visit for the key and then, in the registry's order, for every key
// below it (depth first). Answers the first failure.
LSTATUS VisitTree(HKEY key, const std::u16string& fullName,
                  const std::function<LSTATUS(HKEY, const std::u16string&)>& visit) {
  // The key is visited before its children. For key A with child B, which has child C, the order
  // is A, A\B, A\B\C.
  LSTATUS status = visit(key, fullName);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> subkeys;
  status = ListSubkeys(key, &subkeys);
  if (status != ERROR_SUCCESS) return status;
  for (const std::u16string& name : subkeys) {
    HKEY child;
    // Children are opened for reading only, whatever access the caller's handle has.
    status = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &child);
    if (status == ERROR_FILE_NOT_FOUND) continue;  // deleted by another process meanwhile
    if (status != ERROR_SUCCESS) return status;
    status = VisitTree(child, fullName + u"\\" + name, visit);
    // The child is closed before a failure is passed up, so no handle is left open on any path.
    RegCloseKey(child);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

int Query(const std::vector<std::string>& args) {
  Words words;
  std::string error;
  // For query, /s means recursion, so separatorS is false.
  if (!ParseWords(args, "v ve s", false, &words, &error)) return Fail(error);
  if (!words.others.empty()) return Fail("Invalid syntax: unexpected word " + words.others[0] + ".");
  HKEY key;
  LSTATUS status = OpenNamed(words.key, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail(Why(status));

  int result = 0;
  std::printf("\n");
  // There are four forms: one value searched through the tree, one value of one key, every key
  // below with its values, or one key's values and subkey names.
  if (words.hasValue && words.recurse) {
    int matches = 0;
    status = VisitTree(key, words.key.Full(), [&](HKEY at, const std::u16string& fullName) {
      Value value;
      LSTATUS read = ReadValue(at, words.value, &value);
      // A key without the value is passed over rather than ending the walk.
      if (read == ERROR_FILE_NOT_FOUND) return static_cast<LSTATUS>(ERROR_SUCCESS);
      if (read != ERROR_SUCCESS) return read;
      ShowStoredName(at, &value);
      std::printf("%s\n", ToUtf8(fullName).c_str());
      PrintValue(value);
      std::printf("\n");
      ++matches;
      return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
    if (status == ERROR_SUCCESS) {
      std::printf("End of search: %d match(es) found.\n", matches);
      // A search that finds nothing still prints its count, but exits 1.
      if (matches == 0) result = 1;
    }
  } else if (words.hasValue) {
    Value value;
    status = ReadValue(key, words.value, &value);
    // A missing default value (/ve) is no error: the key is printed with the default shown as not
    // set. A missing named value keeps its status and fails below.
    if (status == ERROR_SUCCESS || (status == ERROR_FILE_NOT_FOUND && words.value.empty())) {
      std::printf("%s\n", ToUtf8(words.key.Full()).c_str());
      if (status == ERROR_SUCCESS) PrintValue(value);
      else std::printf("    (Default)    REG_SZ    (value not set)\n");
      std::printf("\n");
      status = ERROR_SUCCESS;
    }
  } else if (words.recurse) {
    status = VisitTree(key, words.key.Full(), [&](HKEY at, const std::u16string& fullName) {
      std::vector<Value> values;
      LSTATUS listed = ListValues(at, &values);
      if (listed != ERROR_SUCCESS) return listed;
      std::printf("%s\n", ToUtf8(fullName).c_str());
      for (const Value& value : values) PrintValue(value);
      std::printf("\n");
      return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
  } else {
    std::vector<Value> values;
    std::vector<std::u16string> subkeys;
    status = ListValues(key, &values);
    // Subkeys are listed only after the values were read, and the key's block prints only when
    // both reads succeed.
    if (status == ERROR_SUCCESS) status = ListSubkeys(key, &subkeys);
    if (status == ERROR_SUCCESS) {
      std::printf("%s\n", ToUtf8(words.key.Full()).c_str());
      for (const Value& value : values) PrintValue(value);
      if (!subkeys.empty()) std::printf("\n");
      for (const std::u16string& name : subkeys) std::printf("%s\n", ToUtf8(words.key.Full() + u"\\" + name).c_str());
      std::printf("\n");
    }
  }
  // The key is closed before any failure is reported, so every path closes it exactly once.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(Why(status));
  return result;
}

int Add(const std::vector<std::string>& args) {
  Words words;
  std::string error;
  if (!ParseWords(args, "v ve t d s f", true, &words, &error)) return Fail(error);
  if (!words.others.empty()) return Fail("Invalid syntax: unexpected word " + words.others[0] + ".");
  // A bare root is refused even with /v, so add writes only to keys below a root.
  if (words.key.path.empty()) return Fail("Invalid key name: name a key below the root.");
  // Without /t the value is REG_SZ.
  DWORD type = REG_SZ;
  if (!words.type.empty() && !ParseType(words.type, &type))
    return Fail("Invalid syntax: unknown type " + words.type +
                " (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE).");
  // Without /v or /ve, add only creates the key, and /t or /d would have no value to apply to.
  if (!words.hasValue && (words.hasData || !words.type.empty()))
    return Fail("Invalid syntax: /t and /d need /v or /ve.");
  if (!words.separator.empty() && type != REG_MULTI_SZ) return Fail("Invalid syntax: /s goes with REG_MULTI_SZ only.");
  std::vector<BYTE> bytes;
  // Data is encoded before the key is created, so bad data leaves the registry untouched. Without
  // /d the data text is empty.
  if (words.hasValue && !EncodeData(type, words.data, words.separator, &bytes, &error))
    return Fail("Invalid data: " + error + ".");

  HKEY key;
  // RegCreateKeyExW opens the key when it already exists, so add without /v on an existing key
  // succeeds and changes nothing.
  LSTATUS status = RegCreateKeyExW(words.key.root, words.key.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return Fail(Why(status));
  if (words.hasValue) {
    if (!words.force) {
      DWORD size = 0;
      // A null data buffer only asks for the size, which here serves as a test of whether the
      // value exists.
      LSTATUS exists = RegQueryValueExW(key, words.value.c_str(), nullptr, nullptr, nullptr, &size);
      if (exists == ERROR_SUCCESS) {
        RegCloseKey(key);
        std::string name = words.value.empty() ? "(Default)" : ToUtf8(words.value);
        return Fail("The value " + name + " exists; give /f to overwrite it.");
      }
    }
    status = RegSetValueExW(key, words.value.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(Why(status));
  return Succeeded();
}

// Deletes a key with everything below it: subkeys first, as only leaves can
// be deleted.
LSTATUS DeleteTree(HKEY parent, const std::u16string& name) {
  HKEY key;
  // Full access is needed because the subkeys are deleted through this handle.
  LSTATUS status = RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::u16string> subkeys;
  status = ListSubkeys(key, &subkeys);
  // The loop stops at the first failure, and a subkey found missing counts as deleted.
  for (size_t i = 0; status == ERROR_SUCCESS && i < subkeys.size(); ++i) {
    status = DeleteTree(key, subkeys[i]);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;  // gone meanwhile
  }
  // The handle is closed before the key is deleted through its parent.
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  return RegDeleteKeyW(parent, name.c_str());
}

int Delete(const std::vector<std::string>& args) {
  Words words;
  std::string error;
  if (!ParseWords(args, "v ve va f", false, &words, &error)) return Fail(error);
  if (!words.others.empty()) return Fail("Invalid syntax: unexpected word " + words.others[0] + ".");
  // With none of /v, /ve or /va, the key itself goes, with everything below it.
  bool wholeKey = !words.hasValue && !words.allValues;
  if (wholeKey && words.key.path.empty()) return Fail("Access is denied: a root cannot be deleted.");
  // Every delete needs /f, and the refusal says what would have been deleted.
  if (!words.force)
    return Fail(std::string("Nothing was deleted: give /f to delete ") +
                (wholeKey ? "the key and everything below it." : "without being asked."));
  HKEY key;
  LSTATUS status = OpenNamed(words.key, KEY_ALL_ACCESS, &key);
  if (status != ERROR_SUCCESS) return Fail(Why(status));
  if (words.hasValue) {
    status = RegDeleteValueW(key, words.value.c_str());
  } else if (words.allValues) {
    std::vector<Value> values;
    status = ListValues(key, &values);
    for (size_t i = 0; status == ERROR_SUCCESS && i < values.size(); ++i) {
      status = RegDeleteValueW(key, values[i].name.c_str());
      if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
  }
  RegCloseKey(key);
  // Opening the key above has already shown that it exists. Its handle is closed first, then the
  // tree is deleted from the root by path.
  if (wholeKey) status = DeleteTree(words.key.root, words.key.path);
  if (status != ERROR_SUCCESS) return Fail(Why(status));
  return Succeeded();
}

// Writes the key and everything below it as a .reg file: UTF-16LE with a
// byte-order mark and CR LF line ends. The file is written beside its place
// and renamed, so that a failed export leaves an existing file as it was.
int Export(const std::vector<std::string>& args) {
  Words words;
  std::string error;
  // Only /y is taken; the key and the file are the two positional words.
  if (!ParseWords(args, "y", false, &words, &error)) return Fail(error);
  if (words.others.size() != 1) return Fail("Invalid syntax: name the key and one file.");
  const std::string file = words.others[0];
  // A file counts as existing here only when it can be opened for reading.
  std::FILE* existing = std::fopen(file.c_str(), "rb");
  if (existing != nullptr) {
    std::fclose(existing);
    if (!words.force) return Fail("The file " + file + " exists; give /y to overwrite it.");
  }
  HKEY key;
  LSTATUS status = OpenNamed(words.key, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail(Why(status));
  // The text starts with the byte-order mark U+FEFF and the header line, then holds one bracketed
  // block per key in VisitTree's order.
  std::u16string text = u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
  status = VisitTree(key, words.key.Full(), [&](HKEY at, const std::u16string& fullName) {
    std::vector<Value> values;
    LSTATUS listed = ListValues(at, &values);
    if (listed != ERROR_SUCCESS) return listed;
    text += u"[" + fullName + u"]\r\n";
    // Each value's text comes from ExportValue, in the order ListValues reads them.
    for (const Value& value : values) text += ExportValue(value.name, value.type, value.data);
    text += u"\r\n";
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(Why(status));

  std::string bytes;
  // Each UTF-16 unit is written low byte first, which makes UTF-16LE; for example, U+FEFF becomes
  // FF FE.
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  // The temporary name is the file's name plus .part, so an existing file of that name is
  // overwritten and then removed or renamed.
  const std::string temporary = file + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is closed before it is tested, so a failed flush counts as a failed write.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      return Fail("Cannot write " + temporary + ".");
    }
  }
  if (std::rename(temporary.c_str(), file.c_str()) != 0) {
    std::remove(temporary.c_str());
    return Fail("Cannot write " + file + ".");
  }
  return Succeeded();
}

int Usage() {
  std::fprintf(stderr,
               "usage: qmachine reg query KEY [/v NAME | /ve] [/s]\n"
               "       qmachine reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
               "       qmachine reg delete KEY [/v NAME | /ve | /va] /f\n"
               "       qmachine reg export KEY FILE [/y]\n"
               "KEY is ROOT\\path with ROOT HKLM, HKCR or HKCU (or their long names); TYPE is\n"
               "REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (entries separated by \\0), REG_DWORD,\n"
               "REG_QWORD, REG_BINARY (hex digits) or REG_NONE.\n");
  // Usage answers 1, the same exit code as a failed command.
  return 1;
}

int Reg(const std::vector<std::string>& args) {
  // The first word is the subcommand, matched in any case, and the words after it go to that
  // subcommand.
  if (args.empty()) return Usage();
  std::vector<std::string> rest(args.begin() + 1, args.end());
  const std::string& verb = args[0];
  if (SameWord(verb, "query")) return Query(rest);
  if (SameWord(verb, "add")) return Add(rest);
  if (SameWord(verb, "delete")) return Delete(rest);
  if (SameWord(verb, "export")) return Export(rest);
  std::fprintf(stderr, "ERROR: unknown operation %s\n", verb.c_str());
  return Usage();
}

}  // namespace
}  // namespace qmachine::reg

QMACHINE_COMMAND(reg, "reg", "query, add, delete and export registry keys and values", qmachine::reg::Reg);
