#include "widgets.h"

#include <QApplication>

namespace test_support {

int widget_count() {
  return static_cast<int>(QApplication::allWidgets().size());
}

}  // namespace test_support
