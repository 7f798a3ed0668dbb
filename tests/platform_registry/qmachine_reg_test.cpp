// qmachine reg against the registry functions: what `reg add` stores is read
// back byte for byte through the API, `reg query` prints what the API wrote,
// and delete and export work on whole trees.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "machine_fixture.h"

// Qmachine hands this environment to each child unchanged, so the QUARN_MACHINE that
// MachineTest::SetUp set reaches qmachine, and qmachine works on the same machine folder the test
// reads through the API.
extern char** environ;

namespace {

using namespace std::string_literals;

// One qmachine run: its exit status and everything it wrote to stdout and stderr. If the spawn
// itself fails, exitCode stays -1 and both texts stay empty.
struct RegRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads a whole file as raw bytes, sized up front by file_size, which throws when the file is
// missing.
std::string Slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes(std::filesystem::file_size(file), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Adds a second temporary folder, apart from the machine folder, for the captured output of each
// run and for exported .reg files.
class QmachineRegTest : public MachineTest {
 protected:
  // Runs qmachine reg with the words given, stdin closed.
  RegRun Reg(std::vector<std::string> words) {
    // Prepending "reg" turns Reg({"add", ...}) into the child line qmachine reg add ...
    words.insert(words.begin(), "reg");
    return Qmachine(std::move(words));
  }

  // Runs qmachine with the words given, stdin closed.
  RegRun Qmachine(std::vector<std::string> words) {
    // words is a by-value copy, so the word.data() pointers pushed into argv stay valid until
    // posix_spawn returns. argv[0] is always the bare word qmachine, whatever path is spawned.
    words.insert(words.begin(), "qmachine");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The same two files serve every run in a test, and O_TRUNC below empties them first, so one
    // run never sees an earlier run's text.
    std::filesystem::path out = output_.path() / "out", err = output_.path() / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 comes from /dev/null, so any read of stdin in the child gets end of file at
    // once instead of waiting on the test's own input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = quarn_test::BuiltProgram("tools/qmachine/qmachine").string();
    pid_t pid = -1;
    RegRun run;
    // Passing environ rather than a built list keeps QUARN_MACHINE and everything else the test
    // process has.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      // A child killed by a signal reports 128 plus the signal number, as shells do. SIGSEGV (11)
      // gives 139, which fails any test expecting 0 or 1.
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // These files are read only after a successful spawn, when the file actions have created
      // both of them.
      run.out = Slurp(out);
      run.err = Slurp(err);
    }
    // The actions are destroyed on both paths, whether or not the spawn succeeded.
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }

  // Opens path under root for reading, reads the whole value through ReadValue, and closes the key
  // whatever the read answered. A failed open is returned as is, for example ERROR_FILE_NOT_FOUND
  // for a missing key, with type and data untouched.
  LSTATUS Read(HKEY root, LPCWSTR path, LPCWSTR name, DWORD* type, std::vector<BYTE>* data) {
    HKEY key;
    LSTATUS status = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) return status;
    status = ReadValue(key, name, type, data);
    RegCloseKey(key);
    return status;
  }

  quarn_test::TempDir output_{"quarn-reg-output"};
};

// The same key is written two ways: for qmachine, with the HKLM root in the text, and for the API,
// relative to HKEY_LOCAL_MACHINE.
const char kSession[] = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager";
const char16_t kSessionPath[] = u"System\\CurrentControlSet\\Control\\Session Manager";

TEST_F(QmachineRegTest, BootExecuteRoundTripsThroughAddQueryAndTheApi) {
  RegRun run = Reg({"add", kSession, "/v", "BootExecute", "/t", "REG_MULTI_SZ", "/d", "autocheck autochk *", "/f"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(Read(HKEY_LOCAL_MACHINE, kSessionPath, u"BootExecute", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // One entry gets its own NUL and then the NUL that closes the list: 19 characters plus 2, so 21
  // UTF-16 units or 42 bytes.
  EXPECT_EQ(data, Utf16Bytes(u"autocheck autochk *\0\0"s));

  // Key and value are typed in lower case, and the key has a trailing backslash, yet this
  // overwrites the same value. The \0 typed in /d is a backslash and a zero as two characters,
  // which reg takes as the entry separator.
  run = Reg({"add", "hklm\\system\\currentcontrolset\\control\\session manager\\", "/v", "bootexecute", "/t",
             "REG_MULTI_SZ", "/d", "autocheck autochk *\\0autocheck QuarnDefragBT -AD", "/f"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(Read(HKEY_LOCAL_MACHINE, kSessionPath, u"BootExecute", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(data, Utf16Bytes(u"autocheck autochk *\0autocheck QuarnDefragBT -AD\0\0"s));

  run = Reg({"query", kSession, "/v", "BootExecute"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The full output of a query: an empty line, then the key with its root spelled out though HKLM
  // was typed, then the value line indented four spaces with four-space gaps and entries joined by
  // \0, then a closing empty line.
  EXPECT_EQ(run.out, "\nHKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Session Manager\n    BootExecute    REG_MULTI_SZ    autocheck autochk *\\0autocheck "
                                         "QuarnDefragBT -AD\n\n")
      << run.out;

  // What the API writes, reg shows: the request writer's two entries.
  HKEY key;
  // The list is written through the API here, so the query below checks how reg shows data that
  // reg did not write.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionPath, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  std::vector<BYTE> request = Utf16Bytes(u"autocheck autochk /p \\??\\c:\0autocheck QuarnDefragBT c:\\ -s1c\0\0"s);
  ASSERT_EQ(RegSetValueExW(key, u"BootExecuteBak", 0, REG_MULTI_SZ, request.data(), static_cast<DWORD>(request.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
  run = Reg({"query", kSession, "/v", "BootExecuteBak"});
  EXPECT_NE(run.out.find("    BootExecuteBak    REG_MULTI_SZ    autocheck autochk /p \\??\\c:\\0autocheck "
                         "QuarnDefragBT c:\\ -s1c\n"),
            std::string::npos)
      << run.out;
}

// On a machine made by qmachine init, as a user would start.
TEST_F(QmachineRegTest, InitThenAddAndQueryRoundTripAMultiString) {
  std::filesystem::remove(RegistryFile().parent_path() / "machine.ini");  // a bare folder to make a machine of
  // init is a qmachine command of its own, so it goes through Qmachine rather than Reg.
  RegRun run = Qmachine({"init"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = Reg({"query", kSession, "/v", "BootExecute"});  // Windows' own list, from init
  // The newline right after * shows that init's list holds one entry only.
  EXPECT_NE(run.out.find("    BootExecute    REG_MULTI_SZ    autocheck autochk *\n"), std::string::npos)
      << run.out;
  // /f is needed here because init already made BootExecute.
  run = Reg({"add", kSession, "/v", "BootExecute", "/t", "REG_MULTI_SZ", "/d", "autocheck autochk *\\0second entry", "/f"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  run = Reg({"query", kSession, "/v", "BootExecute"});
  EXPECT_NE(run.out.find("    BootExecute    REG_MULTI_SZ    autocheck autochk *\\0second entry\n"), std::string::npos)
      << run.out;
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(Read(HKEY_LOCAL_MACHINE, kSessionPath, u"BootExecute", &type, &data), ERROR_SUCCESS);
  // The API reads back exactly the two-entry list that reg printed.
  EXPECT_EQ(data, Utf16Bytes(u"autocheck autochk *\0second entry\0\0"s));
  // The install values init wrote are there beside it.
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"Software\\Quarn Software\\Quarn Defrag", u"Path", &type, &data),
            ERROR_SUCCESS);
}

TEST_F(QmachineRegTest, AddStoresEachTypeAsGiven) {
  struct Case {
    std::vector<std::string> words;
    LPCWSTR name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Each row is what follows the key on the command line. No /t means REG_SZ, /ve names the
  // default value, and no /d stores just the terminator. Type names match in any case. /s sets the
  // separator, and a trailing separator adds no empty entry. An empty REG_MULTI_SZ is one NUL.
  // DWORD and QWORD take decimal or 0x hex and are stored low byte first, so 0x0102030405060708
  // becomes 8, 7, ..., 1. REG_BINARY takes hex pairs in either case.
  const Case cases[] = {
      {{"/v", "Path", "/d", "Q:\\"}, u"Path", REG_SZ, Utf16Bytes(u"Q:\\\0"s)},
      {{"/ve", "/d", "{clsid}"}, u"", REG_SZ, Utf16Bytes(u"{clsid}\0"s)},
      {{"/v", "Empty"}, u"Empty", REG_SZ, Utf16Bytes(u"\0"s)},
      {{"/v", "Text", "/d", "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC"}, u"Text", REG_SZ, Utf16Bytes(u"d\u00e9j\u00e0 \u20ac\0"s)},
      {{"/v", "Expand", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%"}, u"Expand", REG_EXPAND_SZ,
       Utf16Bytes(u"%SystemRoot%\0"s)},
      {{"/v", "Sep", "/t", "reg_multi_sz", "/s", "|", "/d", "a|b|"}, u"Sep", REG_MULTI_SZ, Utf16Bytes(u"a\0b\0\0"s)},
      {{"/v", "NoEntries", "/t", "REG_MULTI_SZ", "/d", ""}, u"NoEntries", REG_MULTI_SZ, Utf16Bytes(u"\0"s)},
      {{"/v", "Dec", "/t", "REG_DWORD", "/d", "4294967295"}, u"Dec", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
      {{"/v", "Hex", "/t", "REG_DWORD", "/d", "0x10"}, u"Hex", REG_DWORD, {0x10, 0, 0, 0}},
      {{"/v", "Q", "/t", "REG_QWORD", "/d", "0x0102030405060708"}, u"Q", REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}},
      {{"/v", "Bin", "/t", "REG_BINARY", "/d", "00fF10"}, u"Bin", REG_BINARY, {0x00, 0xFF, 0x10}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"add", "HKCU\\Software\\Types"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    RegRun run = Reg(words);
    // words[3] is the value name for the /v rows and "/d" for the /ve row, enough to tell which
    // row failed.
    ASSERT_EQ(run.exitCode, 0) << words[3] << ": " << run.err;
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(Read(HKEY_CURRENT_USER, u"Software\\Types", c.name, &type, &data), ERROR_SUCCESS) << words[3];
    EXPECT_EQ(type, c.type) << words[3];
    EXPECT_EQ(data, c.data) << words[3];
  }
  // Every row wrote into one key, so this query lists them in the order they were added. The
  // default value shows as (Default), numbers print in lower-case hex without leading zeros,
  // binary prints as upper-case pairs, and empty strings and lists print nothing after the type.
  RegRun run = Reg({"query", "HKCU\\Software\\Types"});
  EXPECT_EQ(run.out,
            "\nHKEY_CURRENT_USER\\Software\\Types\n"
            "    Path    REG_SZ    Q:\\\n"
            "    (Default)    REG_SZ    {clsid}\n"
            "    Empty    REG_SZ    \n"
            "    Text    REG_SZ    d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC\n"
            "    Expand    REG_EXPAND_SZ    %SystemRoot%\n"
            "    Sep    REG_MULTI_SZ    a\\0b\n"
            "    NoEntries    REG_MULTI_SZ    \n"
            "    Dec    REG_DWORD    0xffffffff\n"
            "    Hex    REG_DWORD    0x10\n"
            "    Q    REG_QWORD    0x102030405060708\n"
            "    Bin    REG_BINARY    00FF10\n\n");
}

TEST_F(QmachineRegTest, BadInputIsRefusedAndChangesNothing) {
  // No /f is needed, as the value does not exist yet. Kept becomes the DWORD 7 that every refused
  // line below must leave alone.
  ASSERT_EQ(Reg({"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_DWORD", "/d", "7"}).exitCode, 0);
  // In order: an existing value without /f; 4294967296, one past the largest DWORD; trailing
  // letters; an odd number of hex digits; a non-hex digit; an empty entry inside a list; an
  // unknown type; /d with no data; an unknown root; an unknown option; deletes without /f;
  // deleting a root; a missing value; queries of a missing key and a missing value; an unknown
  // command.
  const std::vector<std::vector<std::string>> refused = {
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_DWORD", "/d", "8"},  // exists, no /f
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_DWORD", "/d", "4294967296", "/f"},
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_DWORD", "/d", "12x", "/f"},
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_BINARY", "/d", "abc", "/f"},
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_BINARY", "/d", "0g", "/f"},
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b", "/f"},
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_WORD", "/d", "1", "/f"},
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/t", "REG_DWORD", "/d"},
      {"add", "HKXX\\Software\\X", "/v", "Kept", "/d", "1", "/f"},
      {"add", "HKLM\\Software\\X", "/v", "Kept", "/q", "/f"},
      {"delete", "HKLM\\Software\\X"},                // no /f
      {"delete", "HKLM\\Software\\X", "/v", "Kept"},  // no /f
      {"delete", "HKLM", "/f"},
      {"delete", "HKLM\\Software\\X", "/v", "Missing", "/f"},
      {"query", "HKLM\\Software\\Missing"},
      {"query", "HKLM\\Software\\X", "/v", "Missing"},
      {"frobnicate", "HKLM\\Software\\X"},
  };
  for (const std::vector<std::string>& words : refused) {
    RegRun run = Reg(words);
    std::string line;
    for (const std::string& word : words) line += word + " ";
    // The exit code must be exactly 1, not just non-zero, so a crash, which Qmachine reports as
    // 128 plus the signal, fails here.
    EXPECT_EQ(run.exitCode, 1) << line;
    EXPECT_FALSE(run.err.empty()) << line;
  }
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(Read(HKEY_LOCAL_MACHINE, u"Software\\X", u"Kept", &type, &data), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // Kept still holds the first add's bytes after every refusal.
  EXPECT_EQ(data, (std::vector<BYTE>{7, 0, 0, 0}));
}

TEST_F(QmachineRegTest, DeleteRemovesValuesAndWholeTrees) {
  for (const char* key : {"HKCR\\Folder\\shellex\\contextmenuhandlers\\QuarnDefrag", "HKCR\\Folder\\Other"})
    for (const char* value : {"A", "B"}) ASSERT_EQ(Reg({"add", key, "/v", value, "/d", "x"}).exitCode, 0);
  // Folder gets a default value of its own, so /va below has something to remove on Folder itself.
  ASSERT_EQ(Reg({"add", "HKCR\\Folder", "/ve", "/d", "folder"}).exitCode, 0);

  // The name is typed as a lower-case a. A goes while B stays.
  EXPECT_EQ(Reg({"delete", "HKCR\\Folder\\Other", "/v", "a", "/f"}).exitCode, 0);
  DWORD type;
  std::vector<BYTE> data;
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Folder\\Other", u"A", &type, &data), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Folder\\Other", u"B", &type, &data), ERROR_SUCCESS);

  // /va empties Folder of its values, the default one included, but leaves the values of its
  // subkeys.
  EXPECT_EQ(Reg({"delete", "HKCR\\Folder", "/va", "/f"}).exitCode, 0);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Folder", u"", &type, &data), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Folder\\Other", u"B", &type, &data), ERROR_SUCCESS);

  // RegDeleteKeyW refuses a key with subkeys, but reg delete removes shellex together with
  // contextmenuhandlers\QuarnDefrag below it, and touches nothing beside it.
  EXPECT_EQ(Reg({"delete", "HKCR\\Folder\\shellex", "/f"}).exitCode, 0);
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Folder\\shellex", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Folder\\Other", u"B", &type, &data), ERROR_SUCCESS);
}

TEST_F(QmachineRegTest, ExportWritesARegFile) {
  ASSERT_EQ(Reg({"add", "HKLM\\Software\\Quarn Software\\Quarn Defrag", "/v", "Path", "/d", "Q:\\"}).exitCode, 0);
  ASSERT_EQ(Reg({"add", "HKLM\\Software\\Quarn Software\\Quarn Defrag", "/ve", "/d", "say \"hi\""}).exitCode, 0);
  ASSERT_EQ(Reg({"add", "HKLM\\Software\\Quarn Software\\Quarn Defrag\\AddOp", "/v", "N", "/t", "REG_DWORD", "/d",
                 "0x1F"})
                .exitCode,
            0);
  ASSERT_EQ(Reg({"add", "HKLM\\Software\\Quarn Software\\Quarn Defrag\\AddOp", "/v", "M", "/t", "REG_MULTI_SZ",
                 "/d", "a\\0b"})
                .exitCode,
            0);
  // 60 'a' hex digits make 30 bytes of 0xAA, enough to make the export break the line.
  ASSERT_EQ(Reg({"add", "HKLM\\Software\\Quarn Software\\Quarn Defrag\\AddOp", "/v", "B", "/t", "REG_BINARY", "/d",
                 std::string(60, 'a')})
                .exitCode,
            0);
  // A search by a name typed in other case shows the stored name.
  RegRun search = Reg({"query", "HKLM\\Software", "/v", "n", "/s"});
  // /s searches the whole tree under Software. The value typed as n is shown as N, its stored
  // name, and the search ends with a match count.
  EXPECT_EQ(search.exitCode, 0) << search.err;
  EXPECT_EQ(search.out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Quarn Software\\Quarn Defrag\\AddOp\n"
            "    N    REG_DWORD    0x1f\n\nEnd of search: 1 match(es) found.\n");

  std::filesystem::path file = output_.path() / "quarn.reg";
  // The key is typed in lower case. The export's headers spell the root out but keep the typed
  // spelling for the key itself and its path, while keys under it print their stored names.
  RegRun run = Reg({"export", "hklm\\software\\quarn software", file.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  std::u16string expected =
      u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\software\\quarn software]\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\software\\quarn software\\Quarn Defrag]\r\n"
      u"\"Path\"=\"Q:\\\\\"\r\n"
      u"@=\"say \\\"hi\\\"\"\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\software\\quarn software\\Quarn Defrag\\AddOp]\r\n"
      u"\"N\"=dword:0000001f\r\n"
      u"\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
      u"\"B\"=hex:aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,aa,\\\r\n"
      u"  aa,aa,aa,aa,aa,aa,aa\r\n\r\n";
  // Utf16Bytes writes each unit low byte first, so the mark U+FEFF becomes FF FE at the start.
  std::vector<BYTE> bytes = Utf16Bytes(expected);
  EXPECT_EQ(Slurp(file), std::string(bytes.begin(), bytes.end()));

  // An existing file is kept unless /y is given.
  EXPECT_EQ(Reg({"export", "HKLM\\Software\\Quarn Software\\Quarn Defrag\\AddOp", file.string()}).exitCode, 1);
  // The refused export left the file exactly as it was.
  EXPECT_EQ(Slurp(file), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Reg({"export", "HKLM\\Software\\Quarn Software\\Quarn Defrag\\AddOp", file.string(), "/y"}).exitCode, 0);
  // With /y the file is rewritten from the start: exporting only AddOp leaves it shorter than
  // before rather than appended to.
  EXPECT_LT(Slurp(file).size(), bytes.size());
}

}  // namespace
