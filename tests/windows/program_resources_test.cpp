// kithost.exe as Explorer and the loader see it: its icon, its version information, and a
// manifest asking for common controls 6 with no code page and no DPI awareness of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

class ProgramResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the program's resources can be read without running its entry point or
    // loading the DLLs it imports.
    program = LoadLibraryExA(KIT_HOST, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr) << KIT_HOST;
  }
  void TearDown() override {
    // gtest calls TearDown also after a fatal failure in SetUp, so the handle may still be null
    // here.
    if (program) FreeLibrary(program);
  }

  // Gives a copy of a resource's bytes, or an empty string when the program has none of that type
  // and name, which the tests read as absent.
  std::string resource(LPCSTR type, LPCSTR name) {
    HRSRC found = FindResourceA(program, name, type);
    if (!found) return {};
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, found)));
    // A resource carries no terminating zero, so its length has to come from SizeofResource.
    return std::string(bytes, SizeofResource(program, found));
  }

  HMODULE program = nullptr;
};

TEST_F(ProgramResourcesTest, TheManifestAsksForCommonControlsSixAndLeavesCodePageAndDpiToWindows) {
  // Type 24 is RT_MANIFEST, and id 1 is the one the loader looks up when it starts a program.
  const std::string manifest = resource(MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
  ASSERT_FALSE(manifest.empty()) << "no application manifest";
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos)
      << manifest;
  EXPECT_EQ(manifest.find("activeCodePage"), std::string::npos);
  // This search also matches "dpiAwareness", so either form of the setting fails the test.
  EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
}

TEST_F(ProgramResourcesTest, ItHasAnIconForExplorer) {
  // Type 14 is RT_GROUP_ICON, the directory from which LoadImageA picks an image for the size
  // asked.
  EXPECT_FALSE(resource(MAKEINTRESOURCEA(14), MAKEINTRESOURCEA(1)).empty()) << "no icon group";
  EXPECT_NE(LoadImageA(program, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0), nullptr);
}

TEST_F(ProgramResourcesTest, ItsVersionInformationNamesTheProgram) {
  DWORD ignored = 0;
  // The version functions take a path and open the program themselves, so this test does not use
  // the fixture's module handle.
  const DWORD size = GetFileVersionInfoSizeA(KIT_HOST, &ignored);
  ASSERT_GT(size, 0u) << "no version information";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(KIT_HOST, 0, size, info.data()));
  struct Row {
    const char* key;
    const char* value;
  };
  const Row rows[] = {{"OriginalFilename", "kithost.exe"}, {"ProductName", "kit"}, {"FileVersion", "1.0.0"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    char* text = nullptr;
    UINT length = 0;
    // The table's name is a language and a code page in hex: 0409 is US English, 04B0 is 1200,
    // Unicode.
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + row.key;
    // On success `text` points into `info`, so the vector must stay unchanged while the value is
    // compared.
    ASSERT_TRUE(VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, row.value);
  }
}

}  // namespace
