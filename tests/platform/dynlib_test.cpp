/*
 * Checks the Windows-style library calls on Linux: load, look up, call and free, with failures
 * reported as null or false.
 */
#include "platform/win/dynlib.h"

#include <gtest/gtest.h>

namespace {

TEST(DynLib, LoadsResolvesAndFrees) {
  HMODULE m = LoadLibraryA("libm.so.6");
  ASSERT_NE(m, nullptr);
  // GetProcAddress knows no signature, so the cast must match cos exactly.
  auto* cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(m, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(GetProcAddress(m, "no_such_function_here"), nullptr);
  EXPECT_TRUE(FreeLibrary(m));
}

TEST(DynLib, MissingLibraryOrModule) {
  EXPECT_EQ(LoadLibraryA("libno-such-library.so.9"), nullptr);
  EXPECT_EQ(LoadLibraryA(""), nullptr);  // would otherwise name the program itself
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

}  // namespace
