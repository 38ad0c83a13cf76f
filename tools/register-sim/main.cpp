// register-sim: the simulated register on a pseudo-terminal, for trying the
// program's serial link by hand. See README.md beside this file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/rtl/text.h"
#include "pty_register.h"

namespace {

const char* const usage =
    "usage: register-sim [--journal FILE] [--link PATH] [--address N] [--baud N]\n"
    "                    [--rows FILE] [--range FIRST LAST] [--part-size N]\n"
    "  --journal FILE    journal XML (windows-1251), one DAT+MAC document per line\n"
    "  --link PATH       also make PATH a symbolic link to the pseudo-terminal\n"
    "  --address N       the register's network number, 1 to 99 (default 1)\n"
    "  --baud N          pace the bytes at N baud (default: as fast as the pty goes)\n"
    "  --rows FILE       rows 1..20 of table 6, one UTF-8 line each\n"
    "  --range FIRST LAST  answer every F request with these numbers\n"
    "  --part-size N     document bytes per B part (default 600)\n";

// A shop's receipt header, as a register holds it in table 6.
const char* const default_rows[] = {"ТОВ \"ПРИКЛАД\"", "м. Київ, вул. Хрещатик, 1", "Магазин N 1", "ПН 123456789012"};

// std::exit does not unwind the stack, so main's locals are not destroyed when this ends the
// program.
[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "register-sim: %s\n", message.c_str());
  std::exit(2);
}

// Accepts a whole decimal number from low to high and ends the program on anything else. "12x"
// stops strtol at the x and empty text leaves end at text, so both are refused. An overflowing
// number comes back as the limit of long, which the range test catches.
int number_argument(const char* text, int low, int high, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) die(std::string("bad ") + what + ": " + text);
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  sim::Options options;
  std::string journal, link, rows_file;
  // Zero means unpaced; --baud starts at 50, so it cannot be typed by hand.
  unsigned baud = 0;
  bool range = false;
  int first = 0, last = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advances the loop's own i, so the value is not read again as an option: with "--baud 9600",
    // the next pass starts after 9600.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) die("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--journal")
      journal = value();
    else if (arg == "--link")
      link = value();
    else if (arg == "--rows")
      rows_file = value();
    else if (arg == "--address")
      options.address = number_argument(value(), 1, 99, "address");
    else if (arg == "--baud")
      baud = static_cast<unsigned>(number_argument(value(), 50, 4000000, "baud"));
    else if (arg == "--part-size")
      options.part_size = static_cast<std::size_t>(number_argument(value(), 1, 1200, "part size"));
    else if (arg == "--range") {
      // A separate flag is needed because 0 is a valid number for both ends.
      range = true;
      first = number_argument(value(), 0, 999999999, "first number");
      last = number_argument(value(), 0, 999999999, "last number");
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else {
      std::fputs(usage, stderr);
      return 2;
    }
  }

  sim::SimRegister reg(options);
  if (!journal.empty()) {
    try {
      // The load runs while printf's arguments are evaluated, so a load that throws prints no
      // count.
      std::printf("journal: %zu documents from %s\n", reg.load_journal_file(journal), journal.c_str());
    } catch (const std::exception& e) {
      die(e.what());
    }
  }
  int row = 1;
  if (rows_file.empty()) {
    for (const char* text : default_rows) reg.set_table_row(row++, rtl::utf8_to_cp1251(text));
  } else {
    std::ifstream in(rows_file);
    if (!in) die("cannot read " + rows_file);
    // The row test comes first, so reading stops after row 20. A blank line still uses up a row
    // number.
    for (std::string line; row <= 20 && std::getline(in, line);) {
      // getline removes only the newline, so a file with CRLF endings would leave a carriage
      // return in the row.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      reg.set_table_row(row++, rtl::utf8_to_cp1251(line));
    }
  }
  if (range) reg.set_number_range(first, last);

  // Block the stop signals before the front's thread starts, so that only sigwait takes them.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // SIGHUP is included so that closing the terminal also reaches the cleanup below.
  sigaddset(&stop, SIGHUP);
  // New threads inherit this mask, which is why the call must precede the construction of pty.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  try {
    // Built from reg, which is declared outside the block and so outlives it.
    sim::PtyRegister pty(reg, baud);
    if (!link.empty()) {
      struct stat st {};
      // Replace an old link, never a real file.
      if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) die(link + " exists and is not a symbolic link");
        unlink(link.c_str());
      }
      if (symlink(pty.slave_path().c_str(), link.c_str()) != 0)
        die("cannot make the link " + link + ": " + std::strerror(errno));
    }
    std::printf("register %d on %s%s%s\n", options.address, pty.slave_path().c_str(), link.empty() ? "" : " = ",
                link.c_str());
    std::printf("Ctrl-C ends it.\n");
    // Output to a pipe or file is buffered, and without the flush the path would stay unseen while
    // sigwait blocks.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    // Removed while pty still exists; its destructor runs at the end of this block.
    if (!link.empty()) unlink(link.c_str());
    const auto frames = reg.frames();
    std::printf("\n%d selects, %zu frames answered\n", reg.selects(), frames.size());
  } catch (const std::exception& e) {
    die(e.what());
  }
  return 0;
}
