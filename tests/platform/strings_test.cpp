/*
 * Checks TStringList from two sides. The in-memory tests edit a Recorder, a subclass that logs
 * each protected change hook as a short string, so both the resulting lines and the exact order of
 * notifications can be compared. The file tests use a fixture that makes a scratch folder before
 * each test and removes it afterwards; they compare raw bytes on disk, so line ends and unusual
 * bytes count.
 */
#include "platform/rtl/strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace {

// Records the change hooks the way a list box mirroring its items sees them.
class Recorder : public TStringList {
 public:
  std::vector<std::string> events;

 protected:
  void inserted(int index) override { events.push_back("+" + std::to_string(index)); }
  void deleted(int index) override { events.push_back("-" + std::to_string(index)); }
  void changed(int index) override { events.push_back("=" + std::to_string(index)); }
  void cleared() override { events.push_back("clear"); }
};

class StringListFiles : public ::testing::Test {
 protected:
  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("rontavel-strings-" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
  std::string read(const char* name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // list loads them.
  void write(const char* name, const std::string& bytes) const { std::ofstream(dir / name, std::ios::binary) << bytes; }
};

TEST(StringList, EveryChangeReachesTheHooks) {
  Recorder list;
  EXPECT_EQ(list.Add("a"), 0);
  EXPECT_EQ(list.Add("c"), 1);
  list.Insert(1, "b");
  list.Insert(3, "d");  // at the end
  list.SetString(0, "A");
  list.Delete(2);
  EXPECT_EQ(list.lines(), (std::vector<AnsiString>{"A", "b", "d"}));
  EXPECT_EQ(list.Strings(2), "d");
  EXPECT_EQ(list.IndexOf("b"), 1);
  EXPECT_EQ(list.IndexOf("B"), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Add reports the index it filled, so it looks like an insert at the end: "a" gives +0, "c"
  // gives +1, and "b" put before "c" gives +1 again. By then "c" is at 2, hence -2 for the delete.
  EXPECT_EQ(list.events, (std::vector<std::string>{"+0", "+1", "+1", "+3", "=0", "-2", "clear"}));
}

TEST(StringList, IndexOutsideTheListChangesNothing) {
  Recorder list;
  list.Add("a");
  list.events.clear();
  EXPECT_THROW(list.Strings(1), ERangeError);
  EXPECT_THROW(list.Strings(-1), ERangeError);
  EXPECT_THROW(list.SetString(1, "x"), ERangeError);
  EXPECT_THROW(list.Delete(1), ERangeError);
  EXPECT_THROW(list.Insert(2, "x"), ERangeError);
  EXPECT_THROW(list.Insert(-1, "x"), ERangeError);
  EXPECT_EQ(list.lines(), std::vector<AnsiString>{"a"});
  EXPECT_TRUE(list.events.empty());
}

TEST_F(StringListFiles, SaveWritesEveryLineWithCrLfAndBytesAsTheyAre) {
  TStringList list;
  list.Add("  ФІСКАЛЬНИЙ ЧЕК"_a);
  list.Add("");
  // The explicit length keeps the text from ending at its zero byte.
  list.Add(AnsiString("x\0y\x98", 4));
  list.SaveToFile(path("out.txt"));
  EXPECT_EQ(read("out.txt"), "  ФІСКАЛЬНИЙ ЧЕК"_a + "\r\n\r\n" + AnsiString("x\0y\x98\r\n", 6));

  TStringList back;
  back.LoadFromFile(path("out.txt"));
  EXPECT_EQ(back.lines(), list.lines());

  TStringList empty;
  empty.SaveToFile(path("empty.txt"));
  EXPECT_EQ(read("empty.txt"), "");
}

TEST_F(StringListFiles, LoadSplitsAtEveryKindOfLineEnd) {
  const struct {
    std::string bytes;
    std::vector<AnsiString> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\n\n", {"", ""}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    write("in.txt", c.bytes);
    Recorder list;
    list.Add("old");
    list.LoadFromFile(path("in.txt"));
    EXPECT_EQ(list.lines(), c.lines) << c.bytes;
    // Event 0 is the "+0" of the old line; loading then clears once and inserts line by line. With
    // four lines that makes 2 + 4 = 6 events, with an empty file just 2.
    EXPECT_EQ(list.events.at(1), "clear");
    EXPECT_EQ(list.events.size(), 2 + c.lines.size());
  }
}

TEST_F(StringListFiles, FailuresRaiseAndLoseNothing) {
  TStringList list;
  list.Add("kept");
  EXPECT_THROW(list.LoadFromFile(path("missing.txt")), EFileError);
  EXPECT_THROW(list.LoadFromFile(dir.string()), EFileError);  // a folder
  EXPECT_EQ(list.lines(), std::vector<AnsiString>{"kept"});
  // The exception names the file and carries the cause.
  for (const auto& [file, error] : {std::pair{path("no/such/folder.txt"), ENOENT}, std::pair{dir.string(), EISDIR}}) {
    try {
      list.SaveToFile(file);
      // Reached only when SaveToFile returns without throwing.
      ADD_FAILURE() << file << " was written";
    } catch (const EFileError& e) {
      EXPECT_NE(e.Message.find(file), std::string::npos) << e.Message;
      EXPECT_EQ(e.ErrorCode, error) << file;
    }
  }
}

}  // namespace
