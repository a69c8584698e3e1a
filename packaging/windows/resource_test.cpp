// What Windows reads from the programs' resources: the version block Explorer's Properties show,
// the icon group it draws, and the manifest it applies at start. This test program carries
// tamwick.exe's resources itself; tamwick-cli.exe (and tamwick.exe, when built) are read from
// their files, named on the command line.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sysutils/wide_text.h"

namespace tamwick {
namespace {

std::vector<std::string> g_programs;  // path, original file name, path, ...

// The Linux build hands Unix paths; Wine sees the Unix root as drive Z:.
std::wstring WindowsPath(std::string path) {
  if (path.starts_with('/')) path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return WideFromUtf8(path);
}

std::wstring OwnPath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return path;
}

class VersionBlock {
 public:
  explicit VersionBlock(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) data_.clear();
  }
  bool present() const { return !data_.empty(); }

  std::string Text(const wchar_t* name) const {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), key.c_str(), &value, &length) || length == 0) return {};
    return Utf8FromWide(static_cast<const wchar_t*>(value));
  }

  std::string FixedVersion() const {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
      return {};
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(info->dwFileVersionLS));
  }

 private:
  std::vector<unsigned char> data_;
};

struct ModuleFree {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleFree>;

Module ResourcesOf(const std::wstring& path) {
  return Module(LoadLibraryExW(path.c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

std::string_view ResourceBytes(HMODULE module, const wchar_t* type, int id) {
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  if (loaded == nullptr) return {};
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
}

// The widths of the images in an icon group (a GRPICONDIR: three WORDs, then 14-byte entries
// whose first byte is the width, 0 standing for 256).
std::set<int> IconWidths(std::string_view group) {
  std::set<int> widths;
  if (group.size() < 6) return widths;
  const auto count = static_cast<std::size_t>(static_cast<unsigned char>(group[4]) |
                                              static_cast<unsigned char>(group[5]) << 8);
  for (std::size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i) {
    const int width = static_cast<unsigned char>(group[6 + 14 * i]);
    widths.insert(width == 0 ? 256 : width);
  }
  return widths;
}

struct Program {
  std::wstring path;
  std::string fileName;
};

std::vector<Program> Programs() {
  std::vector<Program> programs{{OwnPath(), "tamwick.exe"}};
  for (std::size_t i = 0; i + 1 < g_programs.size(); i += 2) {
    programs.push_back({WindowsPath(g_programs[i]), g_programs[i + 1]});
  }
  return programs;
}

TEST(WindowsResources, VersionBlockNamesTheProgramAndItsVersion) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.fileName);
    const VersionBlock version(program.path);
    ASSERT_TRUE(version.present());
    EXPECT_EQ(version.Text(L"OriginalFilename"), program.fileName);
    EXPECT_EQ(version.Text(L"ProductName"), "Tamwick");
    EXPECT_EQ(version.Text(L"FileVersion"), TAMWICK_VERSION);
    EXPECT_EQ(version.Text(L"ProductVersion"), TAMWICK_VERSION);
    EXPECT_EQ(version.FixedVersion(), TAMWICK_VERSION ".0");
    EXPECT_TRUE(version.Text(L"LegalCopyright").starts_with("Copyright "))
        << version.Text(L"LegalCopyright");
    EXPECT_FALSE(version.Text(L"FileDescription").empty());
  }
}

TEST(WindowsResources, IconGroupOneHoldsEverySize) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.fileName);
    const Module module = ResourcesOf(program.path);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(IconWidths(ResourceBytes(module.get(), RT_GROUP_ICON, 1)),
              (std::set<int>{16, 24, 32, 48, 256}));
  }
  // Windows itself finds and draws it, the large size too.
  for (const int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size,
                             LR_DEFAULTCOLOR);
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
  }
}

TEST(WindowsResources, TheDesktopProgramsManifest) {
  const std::string_view manifest = ResourceBytes(GetModuleHandleW(nullptr), RT_MANIFEST, 1);
  for (const std::string_view part :
       {std::string_view("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
        std::string_view(">PerMonitorV2, PerMonitor</dpiAwareness>"),
        std::string_view(">UTF-8</activeCodePage>"),
        std::string_view("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")}) {
    EXPECT_NE(manifest.find(part), std::string_view::npos) << part;
  }
  // Windows applied it: the narrow code page is UTF-8, and version 6 of the common controls is
  // the one loaded.
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  // Windows keeps version 6 side by side with version 5 (Wine's reports 5.81 from DllGetVersion
  // for both): the file that was loaded tells them apart.
  const Module controls(LoadLibraryW(L"comctl32.dll"));
  ASSERT_NE(controls, nullptr);
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(controls.get(), path.data(), MAX_PATH));
  CharLowerW(path.data());
  EXPECT_NE(path.find(L"\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6."),
            std::wstring::npos)
      << Utf8FromWide(path);
}

}  // namespace
}  // namespace tamwick

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  tamwick::g_programs.assign(argv + 1, argv + argc);
  return RUN_ALL_TESTS();
}
