// What the window tests count: Qt keeps every widget reachable while the
// application runs, so that no leak check sees a window that is never freed.
#pragma once

namespace test_support {

// The widgets that exist now.
int widget_count();

}  // namespace test_support
