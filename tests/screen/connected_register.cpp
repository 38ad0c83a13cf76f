#include "connected_register.h"

#include <gtest/gtest.h>

#include <string>

#include "app/Unit1.h"
#include "link/serial.h"
#include "pty_register.h"
#include "sim_register.h"

namespace screen_test {

ConnectedRegister::ConnectedRegister()
    : reg_(std::make_unique<sim::SimRegister>()), pty_(std::make_unique<sim::PtyRegister>(*reg_)) {
  reg_->load_journal_file(std::string(RONTAVEL_FIXTURES) + "/sample_journal.xml");
  EXPECT_EQ(open_port(pty_->slave_path().c_str(), 115200), 1);
  Form3->Shape1->SetBrushColor(clLime);
  Form3->ComboBox3->SetText("1");
}

ConnectedRegister::~ConnectedRegister() {
  close_port();  // its closing run reaches the register while it listens
  Form3->Shape1->SetBrushColor(clRed);
}

}  // namespace screen_test
