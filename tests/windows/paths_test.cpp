// Paths as a Windows user has them: folders with non-ASCII names (UTF-8 inside, the wide
// calls at the system), and names a file root must refuse because Windows reads them as
// more than a path.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hostkit/module.h"
#include "hostkit/system.h"
#include "hostkit/win32/names.h"
#include "tests/meshgate/kmb_fixture.h"
#include "tests/support/console_capture.h"
#include "tests/support/test_env.h"
#include "tests/support/service_fixture.h"
#include "tweakdock/server/atxservicefile.h"

namespace {

namespace fs = std::filesystem;

// What the client reads when an open is refused. A missing reply is read as 0 by replyTo, so
// silence does not pass for a refusal.
constexpr uint32_t kFailed = 0xFFFFFFFF;
// Neither the Western nor the Central European code page holds all of these letters, so a path
// that goes through one of them on its way loses some. The spaces put the quoting of command lines
// to the test as well.
const wchar_t* const kUserName = L"J\u00fcrgen \u00c5s \u0141\u00f3d\u017a";

// Goes by way of the wide string, since the path's own narrow string would be in the code page and
// not in UTF-8.
std::string utf8(const fs::path& path) { return winnames::narrow(path.wstring()); }

TEST(WindowsNamesTest, WhatWindowsReadsAsMoreThanAPathIsNamed) {
  struct Row {
    const char* name;
    bool plain;
  };
  // Device names count in either case, in any folder, with an extension or a trailing space, and
  // also as a folder in the middle of a path. The plain rows hold the near misses: CONSOLE, COM10
  // and nullish only begin like a device.
  const Row rows[] = {
      {"C:evil2.txt", false},
      {"c:", false},
      {"\\\\?\\C:\\root\\file", false},
      {"\\\\.\\C:\\root\\file", false},
      {"\\??\\C:\\root\\file", false},
      {"\\\\server\\share\\file", false},
      {"//server/share/file", false},
      {"C:\\root\\file:stream", false},
      {"file::$DATA", false},
      {"C:\\root\\CON", false},
      {"C:\\root\\nul.txt", false},
      {"C:\\root\\sub\\COM1", false},
      {"lpt9", false},
      {"C:\\root\\Aux \\x", false},
      {"C:\\root\\file", true},
      {"C:/root/file", true},
      {"sub\\file.txt", true},
      {"\\root\\file", true},
      {"C:\\root\\CONSOLE.txt", true},
      {"C:\\root\\COM10", true},
      {"C:\\root\\nullish", true},
      {"J\xc3\xbcrgen\\file", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A null result means the name is plain; otherwise it is the reason why not.
    EXPECT_EQ(winnames::whyNotPlain(row.name) == nullptr, row.plain);
  }
}

TEST(WindowsNamesTest, UtfEightGoesWideAndBackWhileOtherBytesTakeTheCodePage) {
  EXPECT_EQ(winnames::widen("J\xc3\xbcrgen"), L"J\u00fcrgen");
  EXPECT_EQ(winnames::narrow(L"J\u00fcrgen"), "J\xc3\xbcrgen");
  // The expected text comes from the system's own conversion, so the test holds under whatever
  // code page the machine uses. The byte FC occurs nowhere in valid UTF-8, which forces the
  // fallback.
  wchar_t expected[8] = {};
  MultiByteToWideChar(CP_ACP, 0, "J\xfcrgen", -1, expected, 8);
  EXPECT_EQ(winnames::widen("J\xfcrgen"), expected) << "not UTF-8: the bytes as an A call takes them";
}

// A file service under a root whose folder has a non-ASCII name.
class FileRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadTweakdock());
    fs::create_directories(root / "sub");
    writeWholeFile(root / "inside", "in");
    // Lies in the scratch folder itself, above the root, as the target that must stay out of
    // reach.
    writeWholeFile(scratch.path() / "outside", "out");
    setTestEnv("KIT_TWEAK_FILE_ROOT", utf8(root).c_str());
  }
  // The variable belongs to the whole process, so it is taken away before another test can run
  // under this root.
  void TearDown() override { unsetTestEnv("KIT_TWEAK_FILE_ROOT"); }

  // The reply to an open of `name` (1 read, 2 write); the service is ended either way.
  uint32_t replyTo(const std::string& name, int mode, std::string* console) {
    // Locals are destroyed in reverse order: the service goes first, then the link it was opened
    // on, and the capture last.
    ConsoleCapture capture;
    LoopbackPair link;
    PluginService service("AtxServiceFile");
    auto* file = service.get<AtxServiceFile>();
    // The request is sent before the open, which finds the name and the mode waiting on its link.
    link.client->putString(name).putInt(static_cast<uint32_t>(mode)).send();
    file->open(link.server.get(), nullptr);
    // Pushes the reply out to the client's end before it is read there.
    link.server->flush();
    std::optional<uint32_t> reply = link.client->readInt();
    // A state other than 0 means that the open left the service running. It is told to end and
    // polled until it is back at 0; the limit of 1000 rounds keeps a service that never ends from
    // hanging the test.
    if (file->state != 0) {
      link.client->putInt(103).send();
      for (int i = 0; i < 1000 && file->state != 0; ++i, Sleep(1)) file->poll(0);
    }
    *console = capture.text();
    return reply.value_or(0);
  }

  // Must stand before root, whose initial value is made from it.
  ScratchFolder scratch;
  fs::path root = scratch.path() / kUserName / "root";
};

TEST_F(FileRootTest, AFolderWithANonAsciiNameServesWhatIsInside) {
  std::string console;
  // The reply of 2 matches the two bytes in the file; the new file opened for writing below gives
  // 0.
  EXPECT_EQ(replyTo(utf8(root / "inside"), 1, &console), 2u) << console;
  EXPECT_EQ(replyTo(utf8(root / "sub" / L"n\u00e9w"), 2, &console), 0u) << console;
  EXPECT_TRUE(fs::exists(root / "sub" / L"n\u00e9w"));
  EXPECT_EQ(replyTo(utf8(scratch.path() / "outside"), 1, &console), kFailed);
}

// Each is refused as a missing file is, with its console line, and nothing is made.
TEST_F(FileRootTest, NamesWindowsReadsAsMoreThanAPathAreRefused) {
  const std::string inside = utf8(root / "inside");
  struct Row {
    const char* why;
    std::string name;
    int mode;
  };
  // Several rows lead to the file inside the root, so they can be refused only for the form of the
  // name and not for where it points. Rows with mode 2 would leave a file or a stream behind if
  // they got through.
  const std::vector<Row> rows = {
      {"a drive without a folder, written", "C:evil2.txt", 2},
      {"a drive without a folder, read", "C:inside", 1},
      {"a verbatim path to a file inside", "\\\\?\\" + inside, 1},
      {"a device path to a file inside", "\\\\.\\" + inside, 1},
      {"a UNC path", "\\\\localhost\\C$\\evil3.txt", 2},
      {"an alternate stream of a file inside", inside + ":stream", 2},
      {"the console", utf8(root / "CON"), 2},
      {"the null device", utf8(root / "NUL"), 1},
      {"the null device with an extension", utf8(root / "nul.txt"), 1},
      {"a serial port", utf8(root / "sub" / "COM1"), 2},
  };
  // A name without a folder is taken from the working folder: the root itself here.
  wchar_t saved[MAX_PATH] = {};
  // The working folder belongs to the process. It is put back after the loop, because Windows does
  // not delete a folder that is some process's working folder and the scratch folder has to go.
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(root.c_str());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    std::string console;
    EXPECT_EQ(replyTo(row.name, row.mode, &console), kFailed);
    // The whole output is compared, so the client's name comes back unchanged and no second line
    // tells the cases apart.
    EXPECT_EQ(console, "atxServiceFile: could not find file : " + row.name + "\n");
  }
  SetCurrentDirectoryW(saved);
  // A drive without a folder could have ended up at the top of the drive or in the working folder,
  // so both are looked at.
  EXPECT_FALSE(fs::exists(L"C:\\evil2.txt"));
  EXPECT_FALSE(fs::exists(root / "evil2.txt"));
  // The stream row aimed at this file; its own content must be as it was.
  EXPECT_EQ(readWholeFile(root / "inside"), "in");
}

// A name with a drive and no separator is taken from that drive's current folder, which
// need not be the working folder the root was judged against.
TEST_F(FileRootTest, ADriveWithoutAFolderIsRefusedWhereverThatDriveStands) {
  // The process id keeps runs at the same time out of each other's folder.
  const fs::path away = fs::absolute(fs::path(KIT_PLUGIN_DIR) / ".." / ("drive-relative-" + std::to_string(getpid())));
  fs::create_directories(away);
  const std::wstring drive = away.wstring().substr(0, 2);
  // On one drive the drive's current folder is the working folder, a case the test before this one
  // covers.
  if (drive == root.wstring().substr(0, 2)) GTEST_SKIP() << "the build and the temporary folder share a drive";
  const std::wstring driveVariable = L"=" + drive;  // where the system keeps that drive's folder
  // With a drive D: the variable is named =D: and D:evil2.txt now means the file in the away
  // folder, while the working folder is the root on another drive.
  SetEnvironmentVariableW(driveVariable.c_str(), away.c_str());
  wchar_t saved[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, saved);
  SetCurrentDirectoryW(root.c_str());
  const std::string name = utf8(drive + L"evil2.txt");
  std::string console;
  EXPECT_EQ(replyTo(name, 2, &console), kFailed);
  EXPECT_EQ(console, "atxServiceFile: could not find file : " + name + "\n");
  SetCurrentDirectoryW(saved);
  // A null value removes the variable.
  SetEnvironmentVariableW(driveVariable.c_str(), nullptr);
  EXPECT_FALSE(fs::exists(away / "evil2.txt"));
  // The form with an error code does not throw, so a folder that cannot be removed does not fail
  // the test.
  std::error_code ignored;
  fs::remove_all(away, ignored);
}

// A link inside the root that points nowhere: a create would follow it out. Where the test
// cannot make links itself (Wine), the suite made one from the Linux side beforehand.
TEST_F(FileRootTest, ADanglingLinkInsideIsRefused) {
  fs::path link = root / "dangling-out";
  fs::path target = scratch.path() / "nothing-yet";
  // Without the right to make links, the test turns to the folder prepared by the suite: the root,
  // the link and its target are all moved there together.
  if (!makeLink(target, link)) {
    const char* made = std::getenv("KIT_DANGLING_LINK_FOLDER");
    if (!made || !*made) GTEST_SKIP() << "this system makes no symbolic links and the suite made none";
    setTestEnv("KIT_TWEAK_FILE_ROOT", made);
    link = fs::path(made) / "dangling-out";
    target = fs::path(made) / ".." / "nothing-yet";
    // If the target existed, the link would not dangle and the last check would say nothing.
    ASSERT_FALSE(fs::exists(target)) << "left from an earlier run";
  }
  std::string console;
  EXPECT_EQ(replyTo(utf8(link), 2, &console), kFailed);
  EXPECT_EQ(console, "atxServiceFile: could not find file : " + utf8(link) + "\n");
  // The refusal alone is not enough: a create that followed the link would have left this file.
  EXPECT_FALSE(fs::exists(target));
}

// The file a link out of the root leads to is opened and then refused on its handle: it is
// neither read nor written.
TEST_F(FileRootTest, ALinkOutOfTheRootIsRefusedOnTheOpenedHandle) {
  fs::path link = root / "link-out";
  fs::path outside = scratch.path() / "outside";
  writeWholeFile(outside, "out");
  if (!makeLink(outside, link)) {
    const char* made = std::getenv("KIT_DANGLING_LINK_FOLDER");
    if (!made || !*made) GTEST_SKIP() << "this system makes no symbolic links and the suite made none";
    setTestEnv("KIT_TWEAK_FILE_ROOT", made);
    link = fs::path(made) / "link-out";
    outside = fs::path(made) / ".." / "outside";
  }
  // Proves that the link works, so the refusals below are not those of a missing file.
  ASSERT_EQ(readWholeFile(link), "out") << "the link leads to the file outside";
  // Taken before the opens, so that even a write of the same bytes would show in the time.
  const auto written = fs::last_write_time(outside);
  // Writing is the harder case: the file must not be emptied by the open that comes before the
  // refusal.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode == 1 ? "read" : "written");
    std::string console;
    EXPECT_EQ(replyTo(utf8(link), mode, &console), kFailed);
    EXPECT_EQ(console, "atxServiceFile: could not find file : " + utf8(link) + "\n");
  }
  EXPECT_EQ(readWholeFile(outside), "out");
  EXPECT_EQ(fs::last_write_time(outside), written);
}

// The user's data folder under a user name Windows keeps in wide characters.
TEST(UserDataFolderTest, AUserNameOutsideTheCodePageGivesAUtfEightFolderThatWorks) {
  ScratchFolder scratch;
  const fs::path roaming = scratch.path() / kUserName / "AppData" / "Roaming";
  fs::create_directories(roaming);
  // An environment value can have at most 32767 characters, so what is saved here is whole.
  wchar_t saved[32767] = {};
  const bool hadOne = GetEnvironmentVariableW(L"APPDATA", saved, 32767) > 0;
  // This call changes the C runtime's copy and the process environment together, so the folder is
  // found whichever of the two is read.
  _wputenv_s(L"APPDATA", roaming.c_str());
  // A UTF-16 unit takes at most three bytes in UTF-8, so four per unit leave room for any path of
  // MAX_PATH.
  char folder[MAX_PATH * 4] = {};
  ASSERT_TRUE(System::userDataFolder("kit", folder, sizeof folder));
  EXPECT_EQ(folder, utf8(roaming / "kit"));
  // Only the roaming folder was made above; kit inside it is still to be created, from the UTF-8
  // name.
  EXPECT_TRUE(System::makeFolder(folder));
  EXPECT_TRUE(fs::is_directory(roaming / "kit"));
  char file[MAX_PATH * 4] = {};
  ASSERT_TRUE(System::pathIn(folder, "presets.txt", file, sizeof file));
  RandomAccessStream* stream = gsys.createFile(file, false);
  ASSERT_NE(stream, nullptr);
  stream->writeBytes("abc", 3);
  // The caller owns the stream. It is deleted before the file is read back, so that nothing is
  // still held in it.
  delete stream;
  EXPECT_EQ(readWholeFile(roaming / "kit" / "presets.txt"), "abc");
  // An empty value removes the variable, which is right when there was none before.
  _wputenv_s(L"APPDATA", hadOne ? saved : L"");
}

// Runs a program and waits for it; its output goes to `output`.
DWORD runProgram(const fs::path& program, const std::vector<std::wstring>& args, const fs::path& output) {
  // The program and each argument are put in quotes, as the folders have spaces in their names.
  // Nothing is escaped, so an argument must contain no quote and must not end in a backslash.
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (const std::wstring& arg : args) line += L" \"" + arg + L"\"";
  // The child can write to the file only if the handle is inheritable and CreateProcessW is told
  // to pass handles on; both are needed.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  // Output and errors share one handle and thus one file position, so neither overwrites the
  // other.
  startup.hStdOutput = startup.hStdError = out;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // The command line is passed as a writable buffer, because CreateProcessW may change it in
  // place.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(out);
    return 0xFFFFFFFF;
  }
  // The child has its own copy of the handle by now; this one is no longer needed.
  CloseHandle(out);
  DWORD code = 0xFFFFFFFF;
  // After a minute the child is stopped and the code stays 0xFFFFFFFF, the same as for a program
  // that did not start. The tests expect 0 or 1, so neither passes for a result.
  if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
  else TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// The one triangle matches the one in the level text below: after its leading 0, the tri line
// gives the corners 0 0 0, 1 0 0 and 0 1 0 and the same name, jimen.
const char* const kLevelShape = R"({"name": "level", "materials": [], "joints": [], "lightGroups": [],
  "collision": [{"a": [0, 0, 0], "b": [1, 0, 0], "c": [0, 1, 0], "name": "jimen", "attribute": 7}]})";
const char* const kLevelJmp =
    "<GroupInfo>\n</GroupInfo>\n<PolygonDefine>\n format A user_data 4\n menu item a0\n</PolygonDefine>\n"
    "<PolygonInfo>\ntri 0 0 0 0 1 0 0 0 1 0 s s s s jimen a0\n</PolygonInfo>\n";

// kithost.exe and its plug-ins copied under a folder with a non-ASCII name, as a user unpacks
// the zip there; its files in such folders too.
class InstallFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(install);
    fs::create_directories(data);
    // Only these files are copied, so the program has to get by with what lies next to it in the
    // new folder.
    for (const char* file : {"kithost.exe", "hostkit.dll", "meshgate.dll", "polymark.dll", "tweakdock.dll"})
      fs::copy_file(fs::path(KIT_PLUGIN_DIR) / file, install / file);
    writeWholeFile(data / L"f\u00e4ll.json", kLevelShape);
    writeWholeFile(data / L"l\u00e9vel.jmp", kLevelJmp);
    std::vector<uint8_t> ship = shipFile().bytes();
    writeWholeFile(data / L"sch\u00eff.json", kShipShape);
    writeWholeFile(data / L"sch\u00eff.kmb", std::string(ship.begin(), ship.end()));
  }

  // The options go in front of the word import. The shape, file and result are names inside the
  // data folder, and the exit code of the program is returned.
  DWORD import(const fs::path& host, std::vector<std::wstring> options, const wchar_t* filter, const wchar_t* shape,
               const wchar_t* file, const wchar_t* result) {
    options.insert(options.end(), {L"import", L"--filter", filter, L"--shape", (data / shape).wstring(), L"--out",
                                   (data / result).wstring(), (data / file).wstring()});
    return runProgram(host, options, scratch.path() / "output.txt");
  }
  // Each run writes the file anew, so this is the output of the latest import only.
  std::string output() { return readWholeFile(scratch.path() / "output.txt"); }

  ScratchFolder scratch;
  fs::path install = scratch.path() / kUserName / L"Programme" / L"kit-\u00e9t\u00e9";
  fs::path data = scratch.path() / kUserName / L"Dokumente";
};

TEST_F(InstallFolderTest, ImportsRunFromThereOnFilesThere) {
  const fs::path host = install / "kithost.exe";
  EXPECT_EQ(import(host, {}, L"polymark", L"f\u00e4ll.json", L"l\u00e9vel.jmp", L"r\u00e9sultat.json"), 0u) << output();
  // The name has to come all the way through from the level text into the result, so an empty or
  // cut-off file does not pass.
  EXPECT_NE(readWholeFile(data / L"r\u00e9sultat.json").find("\"jimen\""), std::string::npos);
  EXPECT_EQ(import(host, {}, L"meshgate", L"sch\u00eff.json", L"sch\u00eff.kmb", L"ergebnis.json"), 0u) << output();
  EXPECT_FALSE(readWholeFile(data / L"ergebnis.json").empty());
}

TEST_F(InstallFolderTest, APluginFolderWithANonAsciiNameIsLoadedFrom) {
  const fs::path plugins = scratch.path() / kUserName / L"Erweiterungen";
  fs::create_directories(plugins);
  fs::copy_file(install / "polymark.dll", plugins / "polymark.dll");
  // The plug-in is moved, not just copied: with one left in the program's own folder, the import
  // could succeed without looking in the other.
  fs::remove(install / "polymark.dll");
  EXPECT_EQ(import(install / "kithost.exe", {L"--plugins", plugins.wstring()}, L"polymark", L"f\u00e4ll.json",
                   L"l\u00e9vel.jmp", L"r.json"),
            0u)
      << output();
  // The same import without the option has to fail, which shows that the first one got its plug-in
  // from the named folder.
  EXPECT_EQ(import(install / "kithost.exe", {}, L"polymark", L"f\u00e4ll.json", L"l\u00e9vel.jmp", L"r.json"), 1u)
      << "the program's own folder has no polymark now";
}

TEST_F(InstallFolderTest, ThePluginManagerLoadsFromAUtfEightFolder) {
  ModuleMgr manager;
  // Here the manager runs inside the test itself and gets the folder as UTF-8 bytes, with no
  // command line in between.
  manager.setPluginDir(utf8(install));
  EXPECT_NE(manager.load("polymark"), nullptr);
}

}  // namespace
