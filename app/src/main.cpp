// kesto: the desktop point-of-sale and accounting application.

#include "platform/desktop_app.hpp"

int main() { kesto::app::end_process(kesto::app::run_desktop_app()); }
