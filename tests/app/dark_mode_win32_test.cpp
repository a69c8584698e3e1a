// The Windows build in the dark app mode: which system calls give the windows their dark title
// bars and the lists and trees the dark visual style (Wine has no dark style to show them, so
// the calls are recorded), what the program paints itself (a window's face, the progress gauge)
// read back as pixels, and the change back to light while the windows are open.
#include "components/win32/dark_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/browser_form.h"
#include "app/tamwick_main.h"
#include "dialogs/overwrite_warning.h"
#include "dialogs/progress.h"
#include "tests/components/driver.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tgck_builder.h"

namespace tamwick {
namespace {

using win32::HandleOf;

constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The user's app mode in this test's registry, put back as it was at the end.
class AppMode {
 public:
  explicit AppMode(DWORD light) {
    DWORD size = sizeof before_;
    had_ = RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD,
                        nullptr, &before_, &size) == ERROR_SUCCESS;
    Set(light);
  }
  ~AppMode() {
    if (had_) {
      Set(before_);
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    }
    win32::ReadAppMode();
  }
  // As the system's settings page does: the value, then word to every window.
  static void Set(DWORD light) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &light,
                    sizeof light);
  }

 private:
  DWORD before_ = 1;
  bool had_ = false;
};

struct Calls {
  std::vector<std::pair<HWND, BOOL>> titleBars;  // the dark title bar's attribute, on or off
  std::vector<std::pair<HWND, std::wstring>> themes;
};
Calls* recording = nullptr;

// Records the calls instead of making them.
class Recorder {
 public:
  Recorder() : before_(win32::SystemThemeCalls()) {
    recording = &calls;
    win32::SystemThemeCalls() = {
        [](HWND window, DWORD attribute, LPCVOID value, DWORD) -> HRESULT {
          if (attribute != 20) return E_INVALIDARG;
          recording->titleBars.emplace_back(window, *static_cast<const BOOL*>(value));
          return S_OK;
        },
        [](HWND window, LPCWSTR name, LPCWSTR) -> HRESULT {
          recording->themes.emplace_back(window, name != nullptr ? name : L"");
          return S_OK;
        }};
  }
  ~Recorder() {
    win32::SystemThemeCalls() = before_;
    recording = nullptr;
  }
  Calls calls;

 private:
  win32::ThemeCalls before_;
};

template <class Call>
bool Made(const std::vector<Call>& calls, const Call& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// How light the pixel at `x`, `y` of a window's client area is on the screen, 0 to 255.
int Lightness(HWND window, int x, int y) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return TColor{GetRValue(c), GetGValue(c), GetBValue(c)}.Lightness();
}

void Broadcast(const TForm& form) {
  SendMessageW(HandleOf(form), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
}

TEST(DarkMode, TheWindowsFollowTheAppModeAndTurnLightWithIt) {
  Recorder recorder;
  const Calls& calls = recorder.calls;
  AppMode mode(0);
  ASSERT_TRUE(win32::ReadAppMode());
  testing::TempDir dir;
  testing::ArchivePlan plan;
  plan.entries.push_back({testing::U16("a.txt"), "A"});
  const std::string archive = dir / "Dark.rwd";
  testing::WriteFile(archive, testing::BuildArchive(plan));

  TTamwickMainForm main;
  TProgressForm progress;
  TOverwriteWarningForm question;
  TamwickMainForm = &main;
  ProgressForm = &progress;
  OverwriteWarningForm = &question;
  driver::ShowAndWait(main);
  driver::ShowAndWait(progress);
  EXPECT_TRUE(Made(calls.titleBars, {HandleOf(main), TRUE}));
  EXPECT_TRUE(Made(calls.titleBars, {HandleOf(progress), TRUE}));
  // The face beside the buttons, and the gauge's empty part at 0%.
  EXPECT_LT(Lightness(HandleOf(main), main.Scaled(4), main.Scaled(4)), 64);
  EXPECT_LT(Lightness(HandleOf(*progress.ProgressBar), 1, 1), 64);
  progress.Hide();

  TBrowserForm* browser = main.OpenBrowser(archive);
  ASSERT_NE(browser, nullptr);
  driver::ShowAndWait(*browser);
  EXPECT_TRUE(Made(calls.titleBars, {HandleOf(*browser), TRUE}));
  for (const TControl* view :
       {static_cast<TControl*>(browser->Entries), static_cast<TControl*>(browser->Folders)}) {
    EXPECT_TRUE(Made(calls.themes, {HandleOf(*view), std::wstring(L"DarkMode_Explorer")}));
  }
  browser->Hide();

  AppMode::Set(1);
  Broadcast(main);
  EXPECT_TRUE(Made(calls.titleBars, {HandleOf(main), FALSE}));
  EXPECT_TRUE(Made(calls.titleBars, {HandleOf(*browser), FALSE}));
  EXPECT_TRUE(Made(calls.themes, {HandleOf(*browser->Entries), std::wstring()}));
  EXPECT_GT(Lightness(HandleOf(main), main.Scaled(4), main.Scaled(4)), 160);

  main.Hide();
  TamwickMainForm = nullptr;
  ProgressForm = nullptr;
  OverwriteWarningForm = nullptr;
}

}  // namespace
}  // namespace tamwick
