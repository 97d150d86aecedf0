// SPDX-License-Identifier: LGPL-2.1-or-later
// Paths as a Windows host gives them to the reader families: drive letters,
// either separator, names in the ANSI code page, and paths that cannot name a
// movie file.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cctype>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "qtplugin.h"
#include "tests/support/test_files.h"

namespace {

constexpr const char* kOpenFileError = "OpenMovieFile error.\n";

std::wstring toWide(const std::string& text) {
  std::wstring wide(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), int(wide.size()));
  wide.pop_back();
  return wide;
}

// The ANSI form of `wide`; `exact` tells whether the code page holds every character.
std::string toAnsi(const std::wstring& wide, bool& exact) {
  BOOL lossy = FALSE;
  std::string text(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, nullptr),
                   '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, text.data(), int(text.size()), nullptr,
                      &lossy);
  text.pop_back();
  exact = !lossy;
  return text;
}

// A copy of the movie in the scratch folder under a name given in UTF-16.
std::wstring copyAs(const std::string& movie, const std::wstring& name) {
  const std::wstring path = toWide(testfiles::scratchDirectory()) + L"\\" + name;
  EXPECT_TRUE(CopyFileW(toWide(movie).c_str(), path.c_str(), FALSE)) << GetLastError();
  return path;
}

std::string withSlashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

struct Case {
  const char* what;
  std::string path;
  int32_t result;
  const char* output;
};

TEST(WindowsPaths, ReaderFamiliesOpenWhatTheHostNames) {
  // The wine tests run with the code page 1252, which holds e-acute and no Greek letters.
  ASSERT_EQ(GetACP(), 1252u);
  const std::string movie = testfiles::movie("jpeg.mov");
  ASSERT_EQ(movie.substr(1, 2), ":\\");
  bool exact = false;
  const std::string latin = toAnsi(copyAs(movie, L"caf\u00e9.mov"), exact);
  ASSERT_TRUE(exact);
  ASSERT_NE(latin.find('\xe9'), std::string::npos);
  const std::string greek = toAnsi(copyAs(movie, L"\u03a9.mov"), exact);
  ASSERT_FALSE(exact);
  std::string lowerDrive = movie;
  lowerDrive[0] = char(std::tolower(lowerDrive[0]));
  const std::string folder = movie.substr(0, movie.rfind('\\') + 1);
  const std::string pastMaxPath = folder + std::string(MAX_PATH, 'm') + ".mov";

  const Case cases[] = {
      {"drive letter and backslashes", movie, 0, ""},
      {"forward slashes", withSlashes(movie), 0, ""},
      {"lower-case drive letter", lowerDrive, 0, ""},
      {"a name in the ANSI code page", latin, 0, ""},
      {"the ANSI form of a name the code page lacks", greek, -1, kOpenFileError},
      {"a folder, with its closing backslash", folder, -1, kOpenFileError},
      {"the null device", "NUL", -1, kOpenFileError},
      {"a path longer than MAX_PATH", pastMaxPath, -1, kOpenFileError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.path);
    for (const auto& [init, release] :
         {std::pair{&QT_CODEC_init, &QT_CODEC_release}, std::pair{&QT_Play_init, &QT_Play_release}}) {
      testing::internal::CaptureStdout();
      EXPECT_EQ(init(c.path.c_str()), c.result);
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
      EXPECT_EQ(release(), 0);
    }
  }
}

}  // namespace
