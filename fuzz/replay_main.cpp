// Runs a fuzz target once over every file of the folders or files it is given.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Only declared here; the fuzz target linked in defines it, so this main replays whichever target
// it is built with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
void run_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An empty file gives an empty vector and still runs the target once, with size 0.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    // A folder is read one level deep: its subfolders are skipped.
    if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg))
        if (entry.is_regular_file()) {
          run_file(entry.path());
          ++files;
        }
    } else {
      run_file(arg);
      ++files;
    }
  }
  std::printf("%d inputs replayed\n", files);
  // Fails when nothing ran, so an empty folder does not pass for success.
  return files > 0 ? 0 : 1;
}
