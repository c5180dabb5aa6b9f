// Taking paths apart the way the file system library does, and finding a
// file whose name differs only in case.
#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pc.h"

namespace fs = std::filesystem;

namespace {

// Compares the path helpers with std::filesystem on the same inputs, so the library's answers
// serve as the expected values, and then looks up files in a temporary directory of its own. The
// list leans on edge cases: empty, root only, doubled and trailing slashes.
const char* const kPaths[] = {"", "b", "a/b", "a/b/", "a//b", "/b", "/", "//", "/a/b/c.txt", "./x", "../x", "a/b//"};

TEST(PathsTest, ParentAndNameAgreeWithTheFileSystemLibrary) {
  for (const char* p : kPaths) {
    EXPECT_EQ(pc::ParentPath(p), fs::path(p).parent_path().string()) << p;
    EXPECT_EQ(pc::FileNameOf(p), fs::path(p).filename().string()) << p;
  }
}

TEST(PathsTest, JoiningAgreesWithTheFileSystemLibrary) {
  for (const char* dir : {"", "a", "a/", "/", "/a/b"}) {
    // The library lets an absolute name replace the directory, and an empty name adds a trailing
    // slash: "a" and "" give "a/".
    for (const char* name : {"x", "x/y", "/abs", ""}) {
      EXPECT_EQ(pc::JoinPath(dir, name), (fs::path(dir) / name).string()) << dir << " + " << name;
    }
  }
}

TEST(PathsTest, AFileIsFoundWhateverTheCaseOfItsName) {
  const fs::path dir = fs::temp_directory_path() / ("qs-paths-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (int i = 0; i < 200; ++i) std::ofstream(dir / ("other-" + std::to_string(i) + ".txt"));
  std::ofstream(dir / "Header.ANS") << "x";
  EXPECT_EQ(pc::ExistingFileName((dir / "HEADER.ans").string()), (dir / "Header.ANS").string());
  EXPECT_EQ(pc::ExistingFileName((dir / "Header.ANS").string()), (dir / "Header.ANS").string());
  // With no match, or no such directory, the path comes back unchanged.
  EXPECT_EQ(pc::ExistingFileName((dir / "missing.ans").string()), (dir / "missing.ans").string());
  EXPECT_EQ(pc::ExistingFileName((dir / "none" / "x").string()), (dir / "none" / "x").string());
  fs::remove_all(dir);
}

}  // namespace
